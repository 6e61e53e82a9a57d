// Fuzz target: DSD through the DST encoder. The first byte of the input chooses the geometry (64,
// 128 or 256 times 44100 Hz; 1 to 6 channels), the second the encoder's options, the third how
// many frames (1 to 3); the rest is repeated to fill the frames, each frame starting at another
// place, so that short inputs make long runs of patterns, the hardest sound for filter design.
//
// Besides crashes and what the sanitizers report, it checks the encoder's contract: every frame
// decodes to exactly its DSD; frames coded in pairs are byte for byte what single frames give;
// without the full feature set every DST-coded frame keeps to the subset every decoder reads.
#include "dst/Decoder.h"
#include "encoder/DstFrameEncoder.h"
#include "encoder/SideInformationWriter.h"
#include "fuzz/common/FrameClock.h"
#include "fuzz/common/FrameInput.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace marlune;

using marlune::fuzz::geometryCount;
using marlune::fuzz::geometryIndex;

[[noreturn]] void fail(const char* what, int32_t fsMultiple, int32_t channelCount, std::size_t frame)
{
    std::fprintf(stderr, "%s (frame %zu, %d channels at %d x 44100 Hz)\n", what, frame, channelCount, fsMultiple);
    std::abort();
}

// Bits 0-1: refinement level; 2: full feature set; 3-4: half probability where it pays, never or
// always; 5: a prediction order of 1 + (the third byte's upper bits); 6-7 with the full feature
// set: forced segment counts.
EncoderOptions optionsOf(uint8_t bits, uint8_t third)
{
    EncoderOptions options;
    options.refinementLevel = bits & 3;
    options.fullFeatureSet = (bits >> 2 & 1) != 0;
    const int32_t half = bits >> 3 & 3;
    options.halfProbability = half == 1 ? EncoderOptions::HalfProbability::never
        : half == 2                     ? EncoderOptions::HalfProbability::always
                                        : EncoderOptions::HalfProbability::whereItPays;
    if ((bits >> 5 & 1) != 0)
        options.predictionOrder = 1 + (third >> 2) * 2;
    if (options.fullFeatureSet) {
        const int32_t segments = bits >> 6 & 3;
        constexpr std::array<std::pair<int32_t, int32_t>, 4> choices = { { { 0, 0 }, { 2, 2 }, { 4, 8 }, { 1, 4 } } };
        options.filterSegments = choices[segments].first;
        options.ptableSegments = choices[segments].second;
    }
    return options;
}

// One decoder per geometry, set up on first use: setting one up costs more than a frame.
DecoderState& decoderFor(int32_t fsMultiple, int32_t channelCount)
{
    static std::array<std::unique_ptr<DecoderState>, geometryCount> decoders;
    auto& decoder = decoders[geometryIndex(fsMultiple, channelCount)];
    if (!decoder) {
        decoder = std::make_unique<DecoderState>();
        initDecoder(*decoder, fsMultiple, channelCount);
    }
    return *decoder;
}

bool keepsToSubset(const FrameDescription& frame)
{
    if (!frame.sameSegmentation || !frame.sameMapping)
        return false;
    for (int32_t channel = 0; channel < frame.channelCount; ++channel)
        if (segmentCountOf(frame.filterSegmentation, channel) != 1)
            return false;
    return std::all_of(frame.ptables.begin(), frame.ptables.end(),
        [](const PtableDescription& table) { return table.entries.size() >= 2; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const auto [fsMultiple, channelCount] = marlune::fuzz::geometryOf(data[0]);
    const EncoderOptions options = optionsOf(data[1], data[2]);
    const std::size_t frameCount = 1 + data[2] % 3;
    const std::span<const uint8_t> pattern(data + 3, size - 3);

    DstFrameEncoder single(fsMultiple, channelCount, options);
    DstFrameEncoder paired(fsMultiple, channelCount, options);
    std::vector<std::vector<uint8_t>> frames(frameCount, std::vector<uint8_t>(single.frameByteCount()));
    for (std::size_t f = 0; f < frameCount; ++f)
        for (std::size_t k = 0; k < frames[f].size(); ++k)
            frames[f][k] = pattern[(k + f * 7919) % pattern.size()];

    DecoderState& decoder = decoderFor(fsMultiple, channelCount);
    marlune::fuzz::FrameClock clock;
    std::vector<std::vector<uint8_t>> singles;
    for (std::size_t f = 0; f < frameCount; ++f) {
        const auto encoded = single.encode(frames[f]);
        clock.frameDone(static_cast<uint32_t>(f));
        singles.emplace_back(encoded.begin(), encoded.end());
        if (!options.fullFeatureSet && !single.lastFrameWasPlain() && !keepsToSubset(single.lastDescription()))
            fail("A frame beyond the subset every decoder reads", fsMultiple, channelCount, f);
        std::copy(encoded.begin(), encoded.end(), decoder.frameBuffer.begin());
        if (decodeFrame(decoder, static_cast<int32_t>(f), static_cast<int32_t>(encoded.size())) != 0)
            fail("An encoded frame that fails the decoder's end check", fsMultiple, channelCount, f);
        if (!std::equal(frames[f].begin(), frames[f].end(), decoder.outputBuffer.begin()))
            fail("An encoded frame that does not decode to its DSD", fsMultiple, channelCount, f);
    }
    clock.checkBudget(static_cast<double>(single.frameByteCount()) * 8);

    for (std::size_t f = 0; f < frameCount; f += 2) {
        std::vector<std::vector<uint8_t>> payloads;
        if (f + 1 < frameCount) {
            const auto encoded = paired.encodePair(frames[f], frames[f + 1]);
            for (int32_t k = 0; k < encoded.count; ++k)
                payloads.emplace_back(encoded.payloads[k].begin(), encoded.payloads[k].end());
        } else {
            const auto encoded = paired.encode(frames[f]);
            payloads.emplace_back(encoded.begin(), encoded.end());
        }
        for (std::size_t k = 0; k < payloads.size(); ++k)
            if (payloads[k] != singles[f + k])
                fail("A frame coded in a pair that differs from the frame coded alone", fsMultiple, channelCount, f + k);
    }
    return 0;
}
