#pragma once

#include "driver/Conversion.h"

#include <functional>

namespace marlune {

// The converter the drop window runs: a request in, a result out. The program passes convert()
// itself; tests pass stand-ins.
using Converter = std::function<ConversionResult(const ConversionRequest& request)>;

} // namespace marlune
