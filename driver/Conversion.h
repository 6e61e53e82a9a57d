#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>

namespace marlune {

// Exit codes of a conversion.
inline constexpr int exitSuccess = 0;   // every frame decoded
inline constexpr int exitFailure = 1;   // the conversion failed; the output is incomplete
inline constexpr int exitConcealed = 2; // finished, output complete, some frames concealed

// Reported after every converted frame, in frame order, on the thread that called convert(). frameCount is 0 when the input does not announce it.
struct ConversionProgress {
    uint32_t framesDone = 0;
    uint32_t frameCount = 0;
};
using ProgressCallback = std::function<void(const ConversionProgress&)>;

// How a conversion runs, beyond what the command line says.
struct ConversionSettings {
    // Threads that decode frames; 0 for one per core. The output, the messages and the exit
    // code are the same for any count.
    unsigned threadCount = 0;
};

// Runs the conversion that the argument vector asks for. argv[0] is the command name, the
// options follow, and a null entry closes the vector. Progress lines and messages go to `out`
// and `err` (the process's standard output and standard error at the boundary). Never ends
// the process: returns the exit code, exitSuccess, exitFailure or exitConcealed.
int convert(const char* const* argv, std::ostream& out, std::ostream& err,
    const ProgressCallback& progress = {});

// convert() with settings of its own (convert() takes the defaults).
int convertWith(const char* const* argv, std::ostream& out, std::ostream& err, const ProgressCallback& progress,
    const ConversionSettings& settings);

// The process boundary: convert() on the process's standard streams. Returns 0 when every frame
// decoded; otherwise ends the process with convert()'s exit code.
int runConversion(const char* const* argv);

} // namespace marlune
