#pragma once

#include "driver/Conversion.h"

#include <iosfwd>

namespace marlune {

// The body of kestrafold-encode: reads the argument vector (argv[0] the command name, closed by a
// null entry), compresses the plain DSD of the input into a DST-coded DSDIFF file, and reports on
// `out` and `err`. The output is written under a temporary name and takes its own name only once
// it is complete, so a failed run leaves nothing that looks like a result. Never ends the process
// and never throws: returns the exit code, 0 on success and for --help, 1 on any error.
// `progress`, when given, hears after every frame how many are done out of how many.
int encode(const char* const* argv, std::ostream& out, std::ostream& err, const ProgressCallback& progress = {});

} // namespace marlune
