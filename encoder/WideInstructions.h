#pragma once

namespace marlune {

// Whether the processor runs code built for the x86-64-v3 level (2015 on: AVX2, BMI, LZCNT, ...).
// The encoder's hottest loops have a build for it beside the baseline one.
bool haveWideInstructions();

} // namespace marlune
