#pragma once

#if defined(__x86_64__) && defined(__clang__)
#include <cpuid.h>
#endif

namespace marlune {

// The x86-64 levels that the hottest loops of the decoder and the encoder have builds for, beside
// the baseline one that runs everywhere.
enum class InstructionLevel {
    baseline,
    v3, // x86-64-v3 (2015 on): AVX2, BMI1/2, LZCNT, MOVBE, FMA
    v4, // x86-64-v4: v3 and AVX-512 (F, BW, CD, DQ, VL)
};

namespace detail {

inline InstructionLevel askProcessor()
{
#if defined(__x86_64__) && defined(__clang__)
    // clang knows the features of the levels, not their names: the ones it can ask for by name,
    // and LZCNT and MOVBE from CPUID.
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool lzcnt = __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) && (ecx & bit_LZCNT) != 0;
    const bool movbe = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_MOVBE) != 0;
    const bool v3 = lzcnt && movbe && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
        && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("popcnt")
        && __builtin_cpu_supports("sse4.2");
    const bool v4 = v3 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq")
        && __builtin_cpu_supports("avx512vl");
#elif defined(__x86_64__) && defined(__GNUC__)
    const bool v3 = __builtin_cpu_supports("x86-64-v3");
    const bool v4 = __builtin_cpu_supports("x86-64-v4");
#else
    const bool v3 = false;
    const bool v4 = false;
#endif
    return v4 ? InstructionLevel::v4 : v3 ? InstructionLevel::v3 : InstructionLevel::baseline;
}

} // namespace detail

// The highest level this processor runs. Asked once per process: it is a fact about the machine.
inline InstructionLevel instructionLevel()
{
    static const InstructionLevel level = detail::askProcessor();
    return level;
}

} // namespace marlune
