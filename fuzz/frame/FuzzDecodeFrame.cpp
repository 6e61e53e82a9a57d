// Fuzz target: one frame through the DST decoder, at any of the sample rates and channel counts
// a DST file can have. The first byte of the input chooses the geometry (64, 128 or 256 times
// 44100 Hz; 1 to 6 channels); the rest is the frame, as readNextFrame puts it in frameBuffer.
//
// Besides crashes, hangs and what the sanitizers report, it checks the decoder's contract: a
// malformed frame throws FatalError with a message and exit code 1, and nothing else escapes; a
// frame whose code fails its end check leaves outputBuffer untouched; a decoded frame decodes
// again to the same bytes, so that nothing of one frame leaks into the next. And the fast
// reconstruction gives what the plain reference one gives: the same result, the same bytes.
//
// Where the reference runs: on every frame at 64 × 44100 Hz, and on a sample of the frames at the
// higher rates, one in two at 128 × and one in four at 256 ×, chosen by a hash of the input (so a
// failing input fails again). The reference costs several times the fast path per sample, and a
// frame at 256 × holds four times the samples of one at 64 ×: so sampled, it costs the same per
// input at every rate, and the fuzzer keeps its pace on large frames. The C library decodes each
// frame as the decoder does (checkCApi). One input in four (by another part of the hash) is also
// decoded in a pair with a good frame, in both orders, as the converter decodes two frames at a
// time, and must give what it gave alone (checkPairs).
#include "common/FatalError.h"
#include "dst/Decoder.h"
#include "format/DsdFormat.h"
#include "fuzz/common/FrameClock.h"
#include "fuzz/common/FrameInput.h"
#include "fuzz/frame/CApiCheck.h"
#include "fuzz/frame/PairCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using marlune::DecoderState;
using marlune::Reconstruction;
using marlune::fuzz::FrameClock;

constexpr uint8_t untouched = 0x5A; // outputBuffer's bytes before each decode

[[noreturn]] void fail(const char* what, int32_t fsMultiple, int32_t channelCount)
{
    std::fprintf(stderr, "%s (%d channels at %d x 44100 Hz)\n", what, channelCount, fsMultiple);
    std::abort();
}

// One decoder per geometry and reconstruction, set up on first use: setting one up costs far more
// than a frame.
DecoderState& decoderFor(int32_t fsMultiple, int32_t channelCount, Reconstruction reconstruction)
{
    using marlune::fuzz::geometryCount;
    static std::array<std::unique_ptr<DecoderState>, 2 * geometryCount> decoders;
    const std::size_t path = reconstruction == Reconstruction::fast ? 0 : geometryCount;
    auto& decoder = decoders[path + marlune::fuzz::geometryIndex(fsMultiple, channelCount)];
    if (!decoder) {
        decoder = std::make_unique<DecoderState>();
        marlune::initDecoder(*decoder, fsMultiple, channelCount, reconstruction);
    }
    return *decoder;
}

// Decodes the frame standing in frameBuffer. Returns decodeFrame's result, or -1 when it threw.
int32_t decode(DecoderState& state, std::size_t frameSize)
{
    try {
        return marlune::decodeFrame(state, 0, static_cast<int32_t>(frameSize));
    } catch (const marlune::FatalError& error) {
        if (error.text().empty() || error.text().back() != '\n' || error.exitCode() != 1)
            fail("A malformed frame without a proper message", 0, 0);
        return -1;
    }
}

// The input's FNV-1a hash, which picks the inputs that the costlier checks run on.
uint32_t hashOf(const uint8_t* data, std::size_t size)
{
    uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// Whether the reference reconstruction checks this input: always at 64 × 44100 Hz, otherwise one
// input in fsMultiple / 64.
bool comparedWithReference(uint32_t hash, int32_t fsMultiple)
{
    return hash % static_cast<uint32_t>(fsMultiple / 64) == 0;
}

// Whether this input is decoded in pairs too: one in four, by bits of the hash that the choice of
// the reference does not use.
bool decodedInPairs(uint32_t hash)
{
    return (hash >> 16) % 4 == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto [fsMultiple, channelCount] = marlune::fuzz::geometryOf(data[0]);
    DecoderState& state = decoderFor(fsMultiple, channelCount, Reconstruction::fast);
    const std::size_t frameSize = std::min(size - 1, state.frameBuffer.size());
    std::copy_n(data + 1, frameSize, state.frameBuffer.begin());

    const std::size_t frameBytes = static_cast<std::size_t>(state.header.bytesPerChannel) * channelCount;
    const auto decoded = state.outputBuffer.begin();
    std::fill_n(decoded, frameBytes, untouched);

    FrameClock clock;
    const int32_t result = decode(state, frameSize);
    clock.frameDone(0);
    clock.checkBudget(static_cast<double>(frameBytes) * 8);

    if (result == 1 && std::any_of(decoded, decoded + frameBytes, [](uint8_t byte) { return byte != untouched; }))
        fail("A frame that failed its end check changed outputBuffer", fsMultiple, channelCount);
    if (result == 0) {
        const std::vector<uint8_t> first(decoded, decoded + frameBytes);
        std::fill_n(decoded, frameBytes, untouched);
        if (decode(state, frameSize) != 0 || !std::equal(first.begin(), first.end(), decoded))
            fail("The same frame decoded twice gave different results", fsMultiple, channelCount);
    }

    const uint32_t hash = hashOf(data, size);
    if (decodedInPairs(hash)) {
        const auto damaged = result == 1 ? marlune::damagedFrame(state) : std::span<const uint8_t>();
        marlune::fuzz::checkPairs({data + 1, frameSize}, fsMultiple, channelCount,
            {result, {&*decoded, frameBytes}, damaged});
    }

    if (!comparedWithReference(hash, fsMultiple))
        return 0;
    DecoderState& reference = decoderFor(fsMultiple, channelCount, Reconstruction::reference);
    std::copy_n(data + 1, frameSize, reference.frameBuffer.begin());
    std::fill_n(reference.outputBuffer.begin(), frameBytes, untouched);
    if (decode(reference, frameSize) != result)
        fail("The fast and the reference reconstruction gave different results", fsMultiple, channelCount);
    if (!std::equal(decoded, decoded + frameBytes, reference.outputBuffer.begin()))
        fail("The fast and the reference reconstruction gave different bytes", fsMultiple, channelCount);
    marlune::fuzz::checkCApi({data + 1, size - 1}, fsMultiple, channelCount);
    return 0;
}
