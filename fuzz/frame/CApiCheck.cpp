/*
 * Holds the C interface to the internal decoder's behaviour, one frame at a time. checkCApi
 * decodes the frame into a buffer prefilled with a marker byte; expectedFor then runs the same
 * bytes through decodeFrame and turns its return value or FatalError into the status and bytes the
 * C call must have given. Both decoders stay in a static table between calls, so state left over
 * from an earlier frame can show up as a difference too. A mismatch ends the process through fail.
 */
#include "fuzz/frame/CApiCheck.h"

#include "marlune/dst.h"

#include "common/FatalError.h"
#include "dst/Decoder.h"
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

constexpr uint8_t untouched = 0xA5; // dsd's bytes before each call

[[noreturn]] void fail(const char* what, int status, int32_t fsMultiple, int32_t channelCount)
{
    std::fprintf(stderr, "C interface: %s (status %d; %d channels at %d x 44100 Hz)\n", what, status, channelCount,
        fsMultiple);
    std::abort();
}

// Both decoders of one geometry, set up on first use: setting one up costs far more than a frame.
struct DecoderPair {
    std::unique_ptr<marlune_dst_decoder, decltype(&marlune_dst_decoder_destroy)> c{nullptr, &marlune_dst_decoder_destroy};
    DecoderState internal;
};

DecoderPair& decodersFor(int32_t fsMultiple, int32_t channelCount)
{
    static std::array<std::unique_ptr<DecoderPair>, geometryCount> pairs;
    auto& pair = pairs[geometryIndex(fsMultiple, channelCount)];
    if (!pair) {
        pair = std::make_unique<DecoderPair>();
        // The C function takes the channel count first, the reverse of initDecoder's order.
        pair->c.reset(marlune_dst_decoder_create(channelCount, fsMultiple));
        if (!pair->c)
            fail("no decoder for a geometry of DST", 0, fsMultiple, channelCount);
        initDecoder(pair->internal, fsMultiple, channelCount);
    }
    return *pair;
}

// What the C interface must give for `frame`: its status, and the bytes dsd then holds (empty:
// dsd untouched).
struct Expected {
    int status = MARLUNE_OK;
    // For a decoded frame this views state.outputBuffer, so it must be compared before that
    // decoder runs again.
    std::span<const uint8_t> dsd;
};

Expected expectedFor(DecoderState& state, std::span<const uint8_t> frame, std::size_t frameBytes)
{
    if (frame.empty())
        return {MARLUNE_ERROR_EMPTY_FRAME, {}};
    // This has to come before the copy, which has no bound of its own and would run past
    // frameBuffer.
    if (frame.size() > state.frameBuffer.size())
        return {MARLUNE_ERROR_FRAME_TOO_LARGE, {}};
    std::copy(frame.begin(), frame.end(), state.frameBuffer.begin());
    try {
        if (decodeFrame(state, 0, static_cast<int32_t>(frame.size())) == 0)
            return {MARLUNE_OK, std::span<const uint8_t>(state.outputBuffer).first(frameBytes)};
    } catch (const FatalError&) {
        return {MARLUNE_ERROR_MALFORMED_FRAME, {}};
    }
    // Here decodeFrame returned nonzero without throwing. Whether damagedFrame has bytes to give
    // separates a damaged frame from a truncated one.
    const auto damaged = damagedFrame(state);
    return damaged.empty() ? Expected{MARLUNE_ERROR_TRUNCATED_FRAME, {}} : Expected{MARLUNE_FRAME_DAMAGED, damaged};
}

} // namespace

void checkCApi(std::span<const uint8_t> frame, int32_t fsMultiple, int32_t channelCount)
{
    DecoderPair& decoders = decodersFor(fsMultiple, channelCount);
    const std::size_t frameBytes = marlune_dst_frame_bytes(decoders.c.get());
    if (frameBytes != frameBytesOf(fsMultiple, channelCount))
        fail("marlune_dst_frame_bytes is not the frame's size", 0, fsMultiple, channelCount);

    // A frame of 0 bytes still needs a pointer that is not null.
    const uint8_t noByte = 0;
    const unsigned char* bytes = frame.empty() ? &noByte : frame.data();
    std::vector<uint8_t> dsd(frameBytes, untouched);
    const int status = marlune_dst_decode_frame(decoders.c.get(), bytes, frame.size(), dsd.data());
    const Expected expected = expectedFor(decoders.internal, frame, frameBytes);
    if (status != expected.status)
        fail("a status other than the decoder's result", status, fsMultiple, channelCount);
    // A frame that really decodes to 0xA5 throughout sets this too, but it is consulted only when
    // no bytes are expected.
    const bool untouchedDsd = std::all_of(dsd.begin(), dsd.end(), [](uint8_t byte) { return byte == untouched; });
    if (expected.dsd.empty() ? !untouchedDsd : !std::equal(dsd.begin(), dsd.end(), expected.dsd.begin()))
        fail(expected.dsd.empty() ? "an error changed dsd" : "dsd holds other bytes than the decoder's", status,
            fsMultiple, channelCount);

    // Each call nulls one argument and keeps the others valid, so each pointer is tested by
    // itself. The null check must also win over the size checks: a null frame of 0 bytes gives the
    // null pointer status, not the empty frame one.
    if (marlune_dst_decode_frame(nullptr, bytes, frame.size(), dsd.data()) != MARLUNE_ERROR_NULL_POINTER
        || marlune_dst_decode_frame(decoders.c.get(), nullptr, frame.size(), dsd.data()) != MARLUNE_ERROR_NULL_POINTER
        || marlune_dst_decode_frame(decoders.c.get(), bytes, frame.size(), nullptr) != MARLUNE_ERROR_NULL_POINTER)
        fail("a null pointer not refused", 0, fsMultiple, channelCount);
}

} // namespace marlune::fuzz
