#pragma once

#include "driver/Conversion.h"

#include <functional>
#include <iosfwd>

namespace marlune {

// The converter the drop window runs, with convert()'s signature: the argument vector closed by
// a null entry, the two streams for its lines, the progress callback; returns the exit code.
// The program passes convert() itself; tests pass stand-ins.
using Converter = std::function<int(const char* const* argv, std::ostream& out, std::ostream& err,
    const ProgressCallback& progress)>;

} // namespace marlune
