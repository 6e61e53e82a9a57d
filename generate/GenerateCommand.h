#pragma once

#include <iosfwd>

namespace marlune {

// The body of kestrafold-generate: reads the argument vector (argv[0] the command name, closed by
// a null entry), writes the signal it asks for into a DSDIFF file of plain DSD, one frame at a
// time, and reports on `out` and `err`. Never ends the process and never throws: returns the
// exit code, 0 on success and for --help, 1 on any error.
int generate(const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace marlune
