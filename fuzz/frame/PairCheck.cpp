/*
 * Starts the input frame and a known good companion on two decoders, finishes them together when
 * both still have samples to decode, and compares each with what it should give alone. The
 * companion is measured against the DSD it was encoded from, the input against the results the
 * caller passes in. The decoders are reused from call to call, so start marks the output afresh
 * each time, and a leftover from an earlier frame cannot pass as new output.
 */
#include "fuzz/frame/PairCheck.h"

#include "common/FatalError.h"
#include "dst/Decoder.h"
#include "encoder/FrameEncoder.h"
#include "format/DsdFormat.h"
#include "fuzz/common/FrameInput.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace marlune::fuzz {
namespace {

constexpr uint8_t untouched = 0xC3; // outputBuffer's bytes before each decode in a pair
constexpr int32_t threw = -2;        // startFrame's result stands for samplesPending at -1

[[noreturn]] void fail(const char* what, int32_t fsMultiple, int32_t channelCount)
{
    std::fprintf(stderr, "%s (%d channels at %d x 44100 Hz)\n", what, channelCount, fsMultiple);
    std::abort();
}

// Two fast decoders and the companion frame of one geometry, with what the companion decodes to.
struct PairBench {
    std::array<DecoderState, 2> states;
    std::vector<uint8_t> companion;
    std::vector<uint8_t> companionBytes;
};

// Alternating samples, 1010... in every channel, coded under a filter that predicts each sample
// as the opposite of the one before: a good frame whose code is short, and whose samples differ
// from most a fuzzer makes.
std::vector<uint8_t> companionFrame(int32_t fsMultiple, int32_t channelCount, std::vector<uint8_t>& dsd)
{
    FrameDescription description;
    description.channelCount = channelCount;
    description.fsMultiple = fsMultiple;
    // After samples +1, -1, +1, newest first, the sum is -200 - 40 - 10 = -250: all three
    // coefficients push the same way, against the newest sample.
    description.filters = {FilterDescription{{-200, 40, -10}, {}}};
    description.ptables = {PtableDescription{{120, 100, 80, 60}, {}}};
    // 0xAA is 10101010, so the alternation runs on across byte borders, and with equal bytes
    // throughout it is the same for each channel. Two channels at 64 take 2 x 4704 = 9408 bytes.
    dsd.assign(static_cast<std::size_t>(bytesPerChannelAt(fsMultiple)) * channelCount, 0xAA);
    return encodeFrame(description, dsd);
}

PairBench& benchFor(int32_t fsMultiple, int32_t channelCount)
{
    static std::array<std::unique_ptr<PairBench>, geometryCount> benches;
    auto& bench = benches[geometryIndex(fsMultiple, channelCount)];
    if (!bench) {
        bench = std::make_unique<PairBench>();
        for (DecoderState& state : bench->states)
            initDecoder(state, fsMultiple, channelCount);
        // This call also fills companionBytes, whose size checkPairs takes as the frame size.
        bench->companion = companionFrame(fsMultiple, channelCount, bench->companionBytes);
    }
    return *bench;
}

// Gives samplesPending when the sample loop is still to run; checkPairs takes other values as
// final. The frame must fit frameBuffer, which the fuzz target ensures by cutting its input to
// that size.
int32_t start(DecoderState& state, std::span<const uint8_t> frame, std::size_t frameBytes)
{
    std::fill_n(state.outputBuffer.begin(), frameBytes, untouched);
    std::copy(frame.begin(), frame.end(), state.frameBuffer.begin());
    try {
        return startFrame(state, 0, static_cast<int32_t>(frame.size()));
    } catch (const FatalError&) {
        return threw;
    }
}

} // namespace

void checkPairs(std::span<const uint8_t> frame, int32_t fsMultiple, int32_t channelCount, const AloneDecoding& alone)
{
    PairBench& bench = benchFor(fsMultiple, channelCount);
    const std::size_t frameBytes = bench.companionBytes.size();
    // finishFramePair takes the decoders in slot order, so swapping the slots tries the input in
    // both positions.
    for (const std::size_t inputSlot : {0, 1}) {
        const std::size_t companionSlot = 1 - inputSlot;
        DecoderState& input = bench.states[inputSlot];
        DecoderState& companion = bench.states[companionSlot];
        std::array<int32_t, 2> results{};
        results[inputSlot] = start(input, frame, frameBytes);
        results[companionSlot] = start(companion, bench.companion, frameBytes);
        // The joint loop needs both frames pending. If the input throws in slot 0, results is {-2,
        // -1}, and only the companion goes through finishFrame.
        if (results[0] == samplesPending && results[1] == samplesPending)
            results = finishFramePair(bench.states[0], bench.states[1]);
        else
            for (std::size_t slot = 0; slot < 2; ++slot)
                if (results[slot] == samplesPending)
                    results[slot] = finishFrame(bench.states[slot]);

        // This holds whatever became of the input, so a malformed frame must not disturb its
        // neighbour.
        if (results[companionSlot] != 0
            || !std::equal(bench.companionBytes.begin(), bench.companionBytes.end(), companion.outputBuffer.begin()))
            fail("The companion frame decoded wrongly beside the input", fsMultiple, channelCount);
        // The caller marks a throw with -1, which in here means samplesPending, so threw is
        // translated just for this comparison.
        if ((results[inputSlot] == threw ? -1 : results[inputSlot]) != alone.result)
            fail("A frame decoded in a pair gave another result than alone", fsMultiple, channelCount);
        // A frame that did not decode leaves outputBuffer as it was.
        const auto output = std::span(input.outputBuffer).first(frameBytes);
        if (alone.result == 0 ? !std::ranges::equal(output, alone.output)
                              : std::ranges::any_of(output, [](uint8_t byte) { return byte != untouched; }))
            fail("A frame decoded in a pair gave other bytes than alone", fsMultiple, channelCount);
        // damagedFrame is asked only after result 1; for other results alone.damaged has to be
        // empty as well.
        const auto damaged = results[inputSlot] == 1 ? damagedFrame(input) : std::span<const uint8_t>();
        if (!std::ranges::equal(damaged, alone.damaged))
            fail("A damaged frame decoded in a pair kept other bytes than alone", fsMultiple, channelCount);
    }
}

} // namespace marlune::fuzz
