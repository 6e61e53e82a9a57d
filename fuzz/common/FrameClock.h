#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace marlune::fuzz {

// Catches inputs that make one frame take too long: a hang, or work that grows faster than the
// frame. The budget is one second of CPU time for a frame of six channels at 64 × 44100 Hz
// (225792 samples), and grows in proportion for larger frames, which cost more by design.
class FrameClock {
public:
    static constexpr double secondsPerReferenceFrame = 1.0;
    static constexpr double referenceFrameSamples = 6.0 * 37632;

    FrameClock() { restart(); }

    void restart()
    {
        start_ = cpuSeconds();
        longest_ = 0;
        longestFrame_ = 0;
    }

    // Notes the end of a frame; the longest frame so far is kept.
    void frameDone(uint32_t frameNumber)
    {
        const double now = cpuSeconds();
        if (now - start_ > longest_) {
            longest_ = now - start_;
            longestFrame_ = frameNumber;
        }
        start_ = now;
    }

    // Ends the process (a crash to the fuzzer) when the longest frame, of `samplesPerFrame`
    // samples over all channels, took longer than its budget.
    void checkBudget(double samplesPerFrame) const
    {
        const double scale = samplesPerFrame > referenceFrameSamples ? samplesPerFrame / referenceFrameSamples : 1.0;
        if (longest_ > secondsPerReferenceFrame * scale) {
            std::fprintf(stderr, "Frame %u took %.2f s of CPU time (budget %.2f s)\n", longestFrame_, longest_,
                secondsPerReferenceFrame * scale);
            std::abort();
        }
    }

private:
    static double cpuSeconds()
    {
        timespec now {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
    }

    double start_ = 0;
    double longest_ = 0;
    uint32_t longestFrame_ = 0;
};

} // namespace marlune::fuzz
