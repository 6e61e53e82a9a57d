// libmarlune's C interface: set-up, every status of a frame and what it leaves in dsd, frames at
// every geometry, decoders on several threads.
#include "marlune/dst.h"

#include "common/FatalError.h"
#include "common/Version.h"
#include "dst/Decoder.h"
#include "encoder/DstFrameEncoder.h"
#include "tests/testkit/DsdMaterial.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace marlune {
namespace {

using DecoderPointer = std::unique_ptr<marlune_dst_decoder, decltype(&marlune_dst_decoder_destroy)>;

// The pointer carries the destroy function as its deleter, so each decoder is released on every
// way out of a test, a failed ASSERT_ included. A refused geometry gives an empty pointer, for
// which the deleter is not called.
DecoderPointer makeDecoder(int channelCount, int fsMultiple)
{
    return {marlune_dst_decoder_create(channelCount, fsMultiple), &marlune_dst_decoder_destroy};
}

// One frame of sigma-delta DSD and its DST coding by the project's encoder.
struct CodedFrame {
    std::vector<uint8_t> dsd;
    std::vector<uint8_t> frame;
};

// The coded bytes are copied out of the encoder's result, so the returned pair owns its data and
// outlives the encoder. The same seed is the way to ask for the same material again; other seeds
// give the tests frames to tell apart.
CodedFrame codedFrame(int32_t fsMultiple, int32_t channelCount, uint32_t seed)
{
    CodedFrame coded;
    coded.dsd = testkit::sigmaDeltaFrame(channelCount, bytesPerChannelAt(fsMultiple), seed);
    DstFrameEncoder encoder(fsMultiple, channelCount);
    const auto payload = encoder.encode(coded.dsd);
    coded.frame.assign(payload.begin(), payload.end());
    return coded;
}

// The longest start of `frame` that ends inside its side information and reads without a
// malformed field, as the converter's decoder sees it.
std::vector<uint8_t> cutInSideInformation(const std::vector<uint8_t>& frame, int32_t fsMultiple, int32_t channelCount)
{
    // A full decode comes first, only to learn from codeFirstBit where the side information ends.
    // The frame's bytes stay in frameBuffer, and every attempt in the loop passes just a smaller
    // size.
    DecoderState state;
    initDecoder(state, fsMultiple, channelCount);
    std::copy(frame.begin(), frame.end(), state.frameBuffer.begin());
    decodeFrame(state, 0, static_cast<int32_t>(frame.size()));
    // The division rounds down, so the first cut ends at or before the first code bit: with the
    // code at bit 1003, sizes are tried from 125 bytes (1000 bits) downwards. Going down makes the
    // first hit the longest one. A cut that throws FatalError holds a malformed field and is
    // passed over.
    for (int32_t size = state.codeFirstBit / 8; size > 0; --size) {
        try {
            if (decodeFrame(state, 0, size) == 1 && damagedFrame(state).empty())
                return {frame.begin(), frame.begin() + size};
        } catch (const FatalError&) {
        }
    }
    // ASSERT_ macros need a function returning void, so the failure is recorded here and the
    // caller goes on with an empty frame.
    ADD_FAILURE() << "no cut reads as side information running past the frame's end";
    return {};
}

TEST(DstDecoderApi, CreatesDecodersForTheGeometriesOfDstFiles)
{
    for (const int fsMultiple : {64, 128, 256}) {
        for (int channels = 1; channels <= 6; ++channels) {
            const DecoderPointer decoder = makeDecoder(channels, fsMultiple);
            ASSERT_NE(decoder, nullptr) << channels << " channels at " << fsMultiple;
            // For 2 channels at 64 this is 2 * 64 * 588 / 8 = 9408 bytes. The largest product, 6 *
            // 256 * 588 = 903168, is far inside the range of int.
            EXPECT_EQ(marlune_dst_frame_bytes(decoder.get()), static_cast<size_t>(channels * fsMultiple * 588 / 8));
        }
    }
    // Each pair breaks one argument and keeps the other legal: channel counts next to the range 1
    // to 6 and far from it, then multiples that are zero, negative, off by one, or a power of two
    // on either side of the supported three.
    const int refused[][2] = {{0, 64}, {7, 64}, {127, 64}, {-1, 64}, {2, 0}, {2, 32}, {2, 65}, {2, 512}, {2, -64}};
    for (const auto& [channels, fsMultiple] : refused)
        EXPECT_EQ(marlune_dst_decoder_create(channels, fsMultiple), nullptr) << channels << " channels at " << fsMultiple;
    // Null counts as a decoder with frames of 0 bytes, and destroying it does nothing.
    EXPECT_EQ(marlune_dst_frame_bytes(nullptr), 0u);
    marlune_dst_decoder_destroy(nullptr);
}

// Each way a frame can come out, and what dsd holds after it: the decoded bytes, or exactly what
// it held before.
TEST(DstDecoderApi, EveryStatusLeavesDsdAsPromised)
{
    // Two seeds keep the results apart: the damaged case expects the second frame's samples, so
    // output left over from the first frame would not pass for it.
    const CodedFrame first = codedFrame(64, 2, 1);
    const CodedFrame second = codedFrame(64, 2, 2);
    // Bytes of 1 bits behind a valid code: every sample decodes, the end check fails.
    std::vector<uint8_t> damaged = second.frame;
    damaged.insert(damaged.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    // Side information cut off before its end, where what is missing reads as zeros that still
    // obey the format's rules (elsewhere the frame reads as malformed).
    const std::vector<uint8_t> truncated = cutInSideInformation(second.frame, 64, 2);
    // A plain frame whose stuffing bits are not all 0.
    const std::vector<uint8_t> badStuffing = {0x01, 0x69};
    // A plain frame is one header byte of 0 followed by the raw DSD, here 1 + 9408 bytes.
    std::vector<uint8_t> plain(1 + first.dsd.size(), 0x00);
    std::copy(first.dsd.begin(), first.dsd.end(), plain.begin() + 1);
    const std::vector<uint8_t> tooLarge(frameBufferSize + 1, 0x00);
    // The fill is neither 0x00 nor 0xFF, so a refused frame that cleared or set even one byte of
    // dsd would show.
    const std::vector<uint8_t> keep(first.dsd.size(), 0x5A);

    struct Case {
        const char* name;
        const std::vector<uint8_t>* frame;
        // Kept apart from the vector's own size, so that a case can break one argument alone: the
        // null frame still claims 10 bytes, and the frame of 0 bytes still points at valid data.
        std::size_t size;
        int status;
        const std::vector<uint8_t>* dsd; // what dsd holds afterwards
    };
    const Case cases[] = {
        {"DST-coded", &first.frame, first.frame.size(), MARLUNE_OK, &first.dsd},
        {"plain", &plain, plain.size(), MARLUNE_OK, &first.dsd},
        {"damaged code", &damaged, damaged.size(), MARLUNE_FRAME_DAMAGED, &second.dsd},
        {"null frame", nullptr, 10, MARLUNE_ERROR_NULL_POINTER, &keep},
        {"0 bytes", &first.frame, 0, MARLUNE_ERROR_EMPTY_FRAME, &keep},
        {"too large", &tooLarge, tooLarge.size(), MARLUNE_ERROR_FRAME_TOO_LARGE, &keep},
        {"bad stuffing", &badStuffing, badStuffing.size(), MARLUNE_ERROR_MALFORMED_FRAME, &keep},
        {"side information cut short", &truncated, truncated.size(), MARLUNE_ERROR_TRUNCATED_FRAME, &keep},
    };
    // One decoder runs through all the cases in order, so each status must come out right whatever
    // the case before it left in the decoder.
    const DecoderPointer decoder = makeDecoder(2, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> dsd = keep;
        const unsigned char* frame = c.frame == nullptr ? nullptr : c.frame->data();
        EXPECT_EQ(marlune_dst_decode_frame(decoder.get(), frame, c.size, dsd.data()), c.status);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of bytes.
        EXPECT_TRUE(dsd == *c.dsd);
    }
    std::vector<uint8_t> dsd = keep;
    EXPECT_EQ(marlune_dst_decode_frame(nullptr, first.frame.data(), first.frame.size(), dsd.data()),
        MARLUNE_ERROR_NULL_POINTER);
    EXPECT_EQ(marlune_dst_decode_frame(decoder.get(), first.frame.data(), first.frame.size(), nullptr),
        MARLUNE_ERROR_NULL_POINTER);
    EXPECT_TRUE(dsd == keep);
}

TEST(DstDecoderApi, FramesOfEveryGeometryDecodeBitForBit)
{
    for (const int32_t fsMultiple : {64, 128, 256}) {
        for (const int32_t channels : {1, 2, 5, 6}) {
            SCOPED_TRACE(std::to_string(channels) + " channels at " + std::to_string(fsMultiple));
            const DecoderPointer decoder = makeDecoder(channels, fsMultiple);
            // Both seeds go through the same decoder, so the second frame also shows that nothing
            // of the first one leaks into it.
            for (uint32_t seed = 1; seed <= 2; ++seed) {
                const CodedFrame coded = codedFrame(fsMultiple, channels, seed);
                std::vector<uint8_t> dsd(marlune_dst_frame_bytes(decoder.get()));
                ASSERT_EQ(marlune_dst_decode_frame(decoder.get(), coded.frame.data(), coded.frame.size(), dsd.data()),
                    MARLUNE_OK);
                EXPECT_TRUE(dsd == coded.dsd);
            }
        }
    }
}

TEST(DstDecoderApi, DecodersOnSeveralThreadsAtOnceDecodeAlike)
{
    std::vector<CodedFrame> frames;
    for (uint32_t seed = 1; seed <= 6; ++seed)
        frames.push_back(codedFrame(64, 2, seed));
    constexpr int threadCount = 4;
    // Each thread writes only its own element and the vector is never resized, so the counts need
    // no lock. The main thread reads them after the joins.
    std::vector<int> mismatches(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The index is captured by value because the loop goes on changing t. The references stay
        // valid because the threads are joined before the vectors go out of scope.
        threads.emplace_back([&frames, &mismatches, t] {
            const DecoderPointer decoder = makeDecoder(2, 64);
            std::vector<uint8_t> dsd(marlune_dst_frame_bytes(decoder.get()));
            for (int pass = 0; pass < 3; ++pass) {
                for (const CodedFrame& coded : frames) {
                    const int status = marlune_dst_decode_frame(decoder.get(), coded.frame.data(), coded.frame.size(), dsd.data());
                    // Adds 1 for a wrong status or wrong bytes, over 3 passes of 6 frames, so at
                    // most 18 per thread. Counting keeps the assertions on the main thread.
                    mismatches[t] += status != MARLUNE_OK || dsd != coded.dsd;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(threadCount, 0));
}

TEST(DstDecoderApi, StatusTextsAndVersion)
{
    std::set<std::string> texts;
    // The loop needs the statuses to be consecutive numbers with these two at the ends. Eight of
    // them between the unknown -7 and 2 are -6 to 1. The set drops duplicates, so two statuses
    // that shared a text would leave fewer than 8.
    for (int status = MARLUNE_ERROR_INTERNAL; status <= MARLUNE_FRAME_DAMAGED; ++status)
        texts.insert(marlune_status_text(status));
    EXPECT_EQ(texts.size(), 8u); // one text for each status
    for (const int unknown : {INT_MIN, -7, 2, INT_MAX})
        EXPECT_STREQ(marlune_status_text(unknown), "unknown status");
    EXPECT_STREQ(marlune_version(), marluneVersion);
}

} // namespace
} // namespace marlune
