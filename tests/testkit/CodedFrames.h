#pragma once

#include <cstdint>
#include <string>

namespace marlune::testkit {

// A DST-coded mono frame at 64 × 44100 Hz of sigma-delta material (seeded by `seed`), made by the
// encoder's frame writer: one filter, one probability table.
std::string codedMonoFrame(uint32_t seed);

// The same frame with four bytes of 0xFF behind its code: its arithmetic code then fails the end
// check, and the converter conceals it.
std::string damagedMonoFrame(uint32_t seed);

} // namespace marlune::testkit
