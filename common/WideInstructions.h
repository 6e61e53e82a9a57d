#pragma once

#if defined(__x86_64__) && defined(__clang__)
#include <cpuid.h>
#endif

namespace marlune {

// Whether the processor runs code built for the x86-64-v3 level (2015 on: AVX2, BMI, LZCNT, ...).
// The hottest loops of the decoder and the encoder have a build for it beside the baseline one.
// Asks the processor: callers ask once and keep the answer.
inline bool haveWideInstructions()
{
#if defined(__x86_64__) && defined(__clang__)
    // clang knows the features of the level, not its name: the ones it can ask for by name, and
    // LZCNT and MOVBE from CPUID.
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool lzcnt = __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) && (ecx & bit_LZCNT) != 0;
    const bool movbe = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_MOVBE) != 0;
    return lzcnt && movbe && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
        && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("popcnt")
        && __builtin_cpu_supports("sse4.2");
#elif defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("x86-64-v3");
#else
    return false;
#endif
}

} // namespace marlune
