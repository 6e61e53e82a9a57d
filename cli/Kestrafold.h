#pragma once

#include "batch/BatchRun.h"
#include "driver/Conversion.h"

#include <atomic>
#include <functional>
#include <iosfwd>

namespace marlune {

// Where kestrafold's body prints and reports, and how a batch learns of Ctrl-C.
struct KestrafoldRun {
    std::ostream& out;
    std::ostream& err;
    ProgressCallback progress = {}; // one file's frames
    BatchProgressCallback batchProgress = {};
    // Called when a batch starts: returns the flag that stops it (set by Ctrl-C), or null.
    std::function<const std::atomic<bool>*()> catchInterrupt = {};
};

// The body of kestrafold: reads the argument vector (argv[0] is the command name, a null entry
// closes it), prints the usage text where the options ask for it or are wrong, and runs the
// conversion or the batch they name. Lines go to `out` and `err` (the process's standard output
// and standard error at the boundary). Returns the exit code; never ends the process.
int runKestrafold(const char* const* argv, const KestrafoldRun& run);
int runKestrafold(const char* const* argv, std::ostream& out, std::ostream& err, const ProgressCallback& progress = {});

// The process boundary: runKestrafold() on the process's standard streams, with a progress line
// when standard error is a terminal. Returns 0 when every frame decoded; otherwise ends the
// process with the exit code.
int runConversion(const char* const* argv);

} // namespace marlune
