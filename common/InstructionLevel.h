#pragma once

#if defined(__x86_64__) && defined(__clang__)
#include <cpuid.h>
#endif

namespace marlune {

// The x86-64 levels that the hottest loops of the decoder and the encoder have builds for, beside
// the baseline one that runs everywhere. (An x86-64-v4 build of the decoder's sample loop ran no
// faster: its work is scalar.)
enum class InstructionLevel {
    baseline,
    v3, // x86-64-v3 (2015 on): AVX2, BMI1/2, LZCNT, MOVBE, FMA
};

namespace detail {

inline InstructionLevel askProcessor()
{
#if defined(__x86_64__) && defined(__clang__)
    // clang knows the features of the level, not its name: the ones it can ask for by name, and
    // LZCNT and MOVBE from CPUID.
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool lzcnt = __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) && (ecx & bit_LZCNT) != 0;
    const bool movbe = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_MOVBE) != 0;
    const bool v3 = lzcnt && movbe && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
        && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("popcnt")
        && __builtin_cpu_supports("sse4.2");
#elif defined(__x86_64__) && defined(__GNUC__)
    const bool v3 = __builtin_cpu_supports("x86-64-v3");
#else
    const bool v3 = false;
#endif
    return v3 ? InstructionLevel::v3 : InstructionLevel::baseline;
}

} // namespace detail

// The highest level this processor runs. Asked once per process: it is a fact about the machine.
inline InstructionLevel instructionLevel()
{
    static const InstructionLevel level = detail::askProcessor();
    return level;
}

} // namespace marlune
