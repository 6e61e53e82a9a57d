// encodeFrames: frames in pairs, on one thread or two (which share a pair's channels out between
// them), must come out as the encoder makes them one at a time, in order, and errors must reach
// the caller.
#include "common/FatalError.h"
#include "encoder/EncodingPipeline.h"
#include "tests/encoder/MusicFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace marlune {
namespace {

using test::Frame;

// Only the channel count is set here, so the rate stays at the settings' default. That default has
// to match the 64 the encoders below are built with, or the frame sizes would differ.
std::vector<Frame> musicFrames(int32_t frameCount, int32_t channelCount = 2)
{
    SignalSettings settings;
    settings.channelCount = channelCount;
    return test::framesOf(settings, frameCount);
}

struct Encoded {
    std::vector<Frame> payloads;
    std::vector<bool> plain;
};

// Runs encodeFrames over `frames`; the source throws instead of giving frame number `failAt`.
Encoded runPipeline(const std::vector<Frame>& frames, int32_t channelCount, unsigned threads,
    std::size_t failAt = SIZE_MAX)
{
    DstFrameEncoder encoder(64, channelCount);
    Encoded encoded;
    std::size_t next = 0;
    const auto source = [&](std::span<uint8_t> frame) {
        // The failure is checked before the end of the input, so with two frames failAt 1 hands
        // over one frame and then throws. The default SIZE_MAX is never reached by next, so such a
        // run cannot fail here.
        if (next == failAt)
            throw FatalError("ERROR: the input ends early!\n");
        if (next == frames.size())
            return false;
        std::copy(frames[next].begin(), frames[next].end(), frame.begin());
        ++next;
        return true;
    };
    const auto sink = [&](std::span<const uint8_t> payload, bool plain) {
        // The span only views the payload and owns nothing, so the bytes are copied while the call
        // lasts.
        encoded.payloads.emplace_back(payload.begin(), payload.end());
        encoded.plain.push_back(plain);
    };
    encodeFrames(encoder, threads, source, sink);
    return encoded;
}

TEST(EncodingPipeline, GivesWhatSingleFramesGiveOnOneThreadOrTwo)
{
    for (const int32_t channels : {1, 2, 3, 6}) {
        std::vector<Frame> frames = musicFrames(5, channels);
        // At the 64 rate a channel has 4704 bytes per frame: 64 * 44100 / 75 / 8. The constant
        // frame lands at index 2, so music surrounds it and the list grows to six frames.
        frames.insert(frames.begin() + 2, Frame(static_cast<std::size_t>(channels) * 4704, 0x69));
        DstFrameEncoder single(64, channels);
        Encoded expected;
        for (const Frame& frame : frames) {
            // The payload is copied and the plain flag read before the next encode, since both
            // belong to the latest frame.
            const auto payload = single.encode(frame);
            expected.payloads.emplace_back(payload.begin(), payload.end());
            expected.plain.push_back(single.lastFrameWasPlain());
        }
        for (const unsigned threads : {1u, 2u}) {
            // No input, a lone frame, one full pair, a pair with a frame left over, and three full
            // pairs. Each run is held against the first count entries of the same expected list,
            // so a frame's result must not depend on those after it.
            for (const std::size_t count : {0u, 1u, 2u, 3u, 6u}) {
                SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(threads) + " threads, "
                    + std::to_string(count) + " frames");
                const Encoded encoded = runPipeline({frames.begin(), frames.begin() + count}, channels, threads);
                EXPECT_EQ(encoded.payloads,
                    std::vector<Frame>(expected.payloads.begin(), expected.payloads.begin() + count));
                EXPECT_EQ(encoded.plain, std::vector<bool>(expected.plain.begin(), expected.plain.begin() + count));
            }
        }
    }
}

TEST(EncodingPipeline, ErrorsReachTheCaller)
{
    const std::vector<Frame> frames = musicFrames(4);
    for (const unsigned threads : {1u, 2u}) {
        // Fails on either frame of the first pair and on either frame of the second, so the error
        // arises both with and without a half-filled pair.
        for (const std::size_t failAt : {0u, 1u, 2u, 3u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, failing at frame " + std::to_string(failAt));
            EXPECT_THROW(runPipeline(frames, 2, threads, failAt), FatalError);
        }
        DstFrameEncoder encoder(64, 2);
        std::size_t given = 0;
        const auto source = [&](std::span<uint8_t> frame) {
            std::copy(frames[given % 4].begin(), frames[given % 4].end(), frame.begin());
            // The first six calls return true and the seventh false. The four music frames are
            // reused in turn, so call five copies frame 0 again.
            return ++given <= 6;
        };
        const auto failingSink = [](std::span<const uint8_t>, bool) { throw std::runtime_error("disk full"); };
        EXPECT_THROW(encodeFrames(encoder, threads, source, failingSink), std::runtime_error);
    }
}

} // namespace
} // namespace marlune
