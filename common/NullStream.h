#pragma once

#include <ostream>

namespace marlune {

// A stream that drops what it is given: the lines nobody asked for.
class NullStream : public std::ostream {
public:
    NullStream() : std::ostream(nullptr) {}
};

} // namespace marlune
