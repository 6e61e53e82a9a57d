#include "encoder/ResidualCoding.h"

#include "encoder/PredictionPass.h"

#include <algorithm>
#include <optional>

namespace marlune {

namespace {

// A probability table as the coding loop reads it: for every symbol (table index and residual),
// the split row of its index's probability.
using SymbolSplits = std::array<const ArithmeticEncoder::SplitRow*, 2 * maxPtableLength>;

// What the coding loop reads per channel: its symbols and the table that codes them.
struct CodedChannels {
    int32_t count = 0;
    std::array<const uint8_t*, 6> symbols;
    std::array<const SymbolSplits*, 6> tables;
};

// The code holds the samples in time order, all channels of one sample before the next.
[[gnu::always_inline]] inline void codeSamplesBody(int32_t first, int32_t end, ArithmeticEncoder::Run& run,
    const CodedChannels& channels)
{
    ArithmeticEncoder::Run code = run; // a local copy lives in registers
    for (int32_t sample = first; sample < end; ++sample) {
        for (int32_t channel = 0; channel < channels.count; ++channel) {
            const uint8_t symbol = channels.symbols[channel][sample];
            code.encodeBit(symbol >> symbolResidualShift, *(*channels.tables[channel])[symbol]);
        }
    }
    run = code;
}

// Two frames' codes, step by step: the two chains of dependent operations overlap.
[[gnu::always_inline]] inline void codeSamplesBody(int32_t first, int32_t end, ArithmeticEncoder::Run& run,
    const CodedChannels& channels, ArithmeticEncoder::Run& partnerRun, const CodedChannels& partnerChannels)
{
    ArithmeticEncoder::Run code = run;
    ArithmeticEncoder::Run partnerCode = partnerRun;
    for (int32_t sample = first; sample < end; ++sample) {
        for (int32_t channel = 0; channel < channels.count; ++channel) {
            const uint8_t symbol = channels.symbols[channel][sample];
            code.encodeBit(symbol >> symbolResidualShift, *(*channels.tables[channel])[symbol]);
            const uint8_t partnerSymbol = partnerChannels.symbols[channel][sample];
            partnerCode.encodeBit(partnerSymbol >> symbolResidualShift, *(*partnerChannels.tables[channel])[partnerSymbol]);
        }
    }
    run = code;
    partnerRun = partnerCode;
}

#if defined(__x86_64__) && defined(__GNUC__)
// For processors of the x86-64-v3 level: counting leading zeros in one instruction shortens the
// chain of dependent operations that every coded bit waits for.
template <typename... Frames>
[[gnu::target("arch=x86-64-v3")]] void codeSamplesWide(int32_t first, int32_t end, Frames&... frames)
{
    codeSamplesBody(first, end, frames...);
}
#endif

// Codes samples first..end - 1 of one frame (a run and its channels) or of two.
template <typename... Frames>
void codeSamples(bool wideInstructions, int32_t first, int32_t end, Frames&... frames)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (wideInstructions) {
        codeSamplesWide(first, end, frames...);
        return;
    }
#else
    (void)wideInstructions;
#endif
    codeSamplesBody(first, end, frames...);
}

// A frame's tables laid out for the coding loop, and the sample positions where some channel's
// table changes.
class CodingTables {
public:
    explicit CodingTables(const FrameResiduals& frame) : frame_(frame)
    {
        half_.fill(&ArithmeticEncoder::splits[probabilityOneHalf]);
        addBoundaries(frame);
        for (int32_t channel = 0; channel < frame.channelCount; ++channel) {
            const ChannelResiduals& residuals = frame.channels[channel];
            // Indices past a table's end take its last entry.
            for (int32_t local = 0; local < std::min(residuals.segments, ChannelResiduals::tableCount); ++local) {
                const TableFit& fit = *residuals.tables[local];
                for (int32_t index = 0; index < maxPtableLength; ++index) {
                    const auto* split = &ArithmeticEncoder::splits[fit.entries[std::min(index, fit.length - 1)]];
                    tables_[channel][local][index] = split;
                    tables_[channel][local][index | 1 << symbolResidualShift] = split;
                }
            }
        }
    }

    // Adds the sample positions where the channels of `frame` change tables: the frame's own, or
    // a partner's coded in step with it.
    void addBoundaries(const FrameResiduals& frame)
    {
        boundaries_[boundaryCount_++] = 0;
        boundaries_[boundaryCount_++] = frame.frameLength;
        for (int32_t channel = 0; channel < frame.channelCount; ++channel) {
            const ChannelResiduals& residuals = frame.channels[channel];
            for (int32_t segment = 1; segment < residuals.segments; ++segment)
                boundaries_[boundaryCount_++] = segment * residuals.segmentLength;
            boundaries_[boundaryCount_++] = residuals.halfProbabilitySamples;
        }
        std::sort(boundaries_.begin(), boundaries_.begin() + boundaryCount_);
    }

    // Runs of samples in which no channel changes tables: run k is [boundary(k), boundary(k + 1)).
    int32_t runCount() const { return boundaryCount_ - 1; }
    int32_t boundary(int32_t k) const { return boundaries_[k]; }

    // The channels' symbols and tables from `sample` to the next boundary.
    CodedChannels channelsAt(int32_t sample) const
    {
        CodedChannels channels{};
        channels.count = frame_.channelCount;
        for (int32_t channel = 0; channel < frame_.channelCount; ++channel) {
            const ChannelResiduals& residuals = frame_.channels[channel];
            const int32_t segment = residuals.segments == 1 ? 0
                : std::min(sample / residuals.segmentLength, residuals.segments - 1);
            channels.symbols[channel] = residuals.symbols;
            channels.tables[channel] = sample < residuals.halfProbabilitySamples
                ? &half_
                : &tables_[channel][segment % ChannelResiduals::tableCount];
        }
        return channels;
    }

private:
    const FrameResiduals& frame_;
    std::array<std::array<SymbolSplits, ChannelResiduals::tableCount>, 6> tables_;
    SymbolSplits half_;
    std::array<int32_t, 2 * (8 * 6 + 2)> boundaries_{}; // room for a partner's too
    int32_t boundaryCount_ = 0;
};

ArithmeticEncoder::Run startCode(const FrameResiduals& frame, ArithmeticEncoder& coder)
{
    coder.restart();
    coder.encodeBit(0, frame.leadingProbability);
    return coder.startRun(static_cast<int64_t>(frame.frameLength) * frame.channelCount);
}

void finishCode(ArithmeticEncoder& coder, const ArithmeticEncoder::Run& code)
{
    coder.endRun(code);
    coder.finish();
}

// One frame, or two in step when `second` is given: then the boundaries of both split the samples
// into runs in which neither frame changes tables.
void codeFrames(const FrameResiduals& first, ArithmeticEncoder& firstCoder, const FrameResiduals* second,
    ArithmeticEncoder* secondCoder, bool wideInstructions)
{
    CodingTables tables(first);
    std::optional<CodingTables> secondTables;
    ArithmeticEncoder::Run code = startCode(first, firstCoder);
    ArithmeticEncoder::Run secondCode;
    if (second != nullptr) {
        secondTables.emplace(*second);
        tables.addBoundaries(*second);
        secondCode = startCode(*second, *secondCoder);
    }
    for (int32_t run = 0; run < tables.runCount(); ++run) {
        const int32_t begin = tables.boundary(run);
        const int32_t end = tables.boundary(run + 1);
        if (begin == end)
            continue;
        const CodedChannels channels = tables.channelsAt(begin);
        if (second == nullptr) {
            codeSamples(wideInstructions, begin, end, code, channels);
        } else {
            const CodedChannels secondChannels = secondTables->channelsAt(begin);
            codeSamples(wideInstructions, begin, end, code, channels, secondCode, secondChannels);
        }
    }
    finishCode(firstCoder, code);
    if (second != nullptr)
        finishCode(*secondCoder, secondCode);
}

} // namespace

void codeResiduals(const FrameResiduals& frame, ArithmeticEncoder& coder, bool wideInstructions)
{
    codeFrames(frame, coder, nullptr, nullptr, wideInstructions);
}

void codeResidualPair(const FrameResiduals& first, ArithmeticEncoder& firstCoder, const FrameResiduals& second,
    ArithmeticEncoder& secondCoder, bool wideInstructions)
{
    codeFrames(first, firstCoder, &second, &secondCoder, wideInstructions);
}

} // namespace marlune
