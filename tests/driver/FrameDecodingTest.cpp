// The frame loop against the plainest way to decode a file: one decoder, one frame after another.
// Frames go two at a time to a decoder pair (and, with several threads, to several pairs), so the
// cases put good, damaged, plain and malformed frames and a failing read at every place of a pair,
// with odd and even frame counts, whose last frame goes alone.
#include "driver/FrameDecoding.h"
#include "encoder/FrameEncoder.h"

#include "tests/dst/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace marlune {
namespace {

// What the loop handed on for one frame.
struct Handed {
    uint32_t frameNumber = 0;
    bool concealed = false;
    std::vector<uint8_t> dsd;

    bool operator==(const Handed&) const = default;
};

struct LoopResult {
    std::vector<Handed> handed;
    std::string error; // the FatalError that ended it, if one did

    bool operator==(const LoopResult&) const = default;
};

void PrintTo(const LoopResult& result, std::ostream* out)
{
    for (const Handed& frame : result.handed)
        *out << "\n  frame " << frame.frameNumber << (frame.concealed ? " concealed" : "") << ", first byte "
             << static_cast<int>(frame.dsd.empty() ? -1 : frame.dsd[0]);
    *out << "\n  error: " << (result.error.empty() ? "none" : result.error);
}

constexpr int32_t channelBytes = 4704; // 64 × 44100 Hz

// One filter and table for every channel; each channel of the DSD a different sine.
std::vector<uint8_t> codedFrame(int32_t channelCount, uint32_t seed)
{
    FrameDescription frame;
    frame.channelCount = channelCount;
    FilterDescription filter;
    for (int32_t k = 0; k < 128; ++k)
        filter.coefficients.push_back((k % 2 ? -1 : 1) * (200 - k));
    frame.filters = {filter};
    frame.ptables = {{{90, 70, 50, 30, 20, 10, 5, 2}, {}}};
    return encodeFrame(frame, test::sigmaDeltaFrame(channelCount, channelBytes, seed));
}

// The frame kinds of a case, one letter each.
enum class Kind : char {
    good = 'g',      // decodes
    damaged = 'd',   // fails its end check: concealed
    wrapping = 'w',  // damaged so that its code starts outside the interval
    plain = 'p',     // not DST-coded
    malformed = 'm', // ends the conversion with its error
};

std::vector<std::vector<uint8_t>> framesOf(const std::string& kinds, int32_t channelCount)
{
    std::vector<std::vector<uint8_t>> frames;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto frame = codedFrame(channelCount, static_cast<uint32_t>(i));
        switch (static_cast<Kind>(kinds[i])) {
        case Kind::good:
            break;
        case Kind::damaged:
            frame.insert(frame.end(), {0xFF, 0xFF, 0xFF, 0xFF});
            break;
        case Kind::wrapping: {
            test::Decoder probe(64, channelCount);
            probe.decode(frame);
            for (int64_t bit = probe.state.codeFirstBit + 1; bit <= probe.state.codeFirstBit + 12; ++bit)
                frame[static_cast<std::size_t>(bit / 8)] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            break;
        }
        case Kind::plain:
            frame = encodePlainFrame(test::sigmaDeltaFrame(channelCount, channelBytes, 100 + static_cast<uint32_t>(i)));
            break;
        case Kind::malformed:
            frame = {0x03, 0x01}; // a plain frame whose stuffing bits are not 0
            break;
        }
        frames.push_back(frame);
    }
    return frames;
}

// One decoder, one frame after another, as decodeFrames' contract describes; the read of frame
// `failingRead` throws.
LoopResult oneByOne(const std::vector<std::vector<uint8_t>>& frames, int32_t channelCount, std::size_t failingRead)
{
    LoopResult result;
    test::Decoder decoder(64, channelCount, Reconstruction::fast);
    const auto size = static_cast<std::size_t>(channelCount) * channelBytes;
    try {
        for (std::size_t i = 0;; ++i) {
            if (i == failingRead)
                throw FatalError("ERROR: read failed in frame " + std::to_string(i) + "!\n");
            if (i == frames.size())
                break;
            const bool concealed = decoder.decode(frames[i], static_cast<int32_t>(i)) == 1;
            const auto& output = decoder.state.outputBuffer;
            result.handed.push_back({static_cast<uint32_t>(i), concealed, {output.begin(), output.begin() + size}});
        }
    } catch (const FatalError& error) {
        result.error = error.text();
    }
    return result;
}

LoopResult withFrameLoop(const std::vector<std::vector<uint8_t>>& frames, int32_t channelCount, std::size_t failingRead,
    unsigned threads)
{
    LoopResult result;
    std::size_t next = 0;
    const FrameSource source = [&](std::span<uint8_t> frameBuffer, int32_t& frameByteCount) {
        if (next == failingRead)
            throw FatalError("ERROR: read failed in frame " + std::to_string(next) + "!\n");
        if (next == frames.size())
            return false;
        const auto& frame = frames[next++];
        std::copy(frame.begin(), frame.end(), frameBuffer.begin());
        frameByteCount = static_cast<int32_t>(frame.size());
        return true;
    };
    const FrameSink sink = [&](uint32_t frameNumber, bool concealed, std::span<const uint8_t> dsd) {
        result.handed.push_back({frameNumber, concealed, {dsd.begin(), dsd.end()}});
    };
    try {
        decodeFrames(64, channelCount, threads, source, sink);
    } catch (const FatalError& error) {
        result.error = error.text();
    }
    return result;
}

TEST(FrameDecoding, HandsOnWhatOneDecoderGivesFrameAfterFrame)
{
    constexpr std::size_t noFailingRead = 1000;
    const struct {
        std::string kinds;
        std::size_t failingRead;
    } cases[] = {
        {"g", noFailingRead},
        {"gg", noFailingRead},
        {"ggg", noFailingRead},
        {"dgdgg", noFailingRead},
        {"gddgwgpgg", noFailingRead},
        {"wg", noFailingRead},
        {"gw", noFailingRead},
        {"d", noFailingRead},
        {"mg", noFailingRead},
        {"gm", noFailingRead},
        {"ggm", noFailingRead},
        {"gdgmg", noFailingRead},
        {"ggg", 0},
        {"ggg", 1},
        {"ggg", 2},
        {"gggg", 3},
        {"gdgd", 4},
        {"gmgg", 3},
        {"ggmg", 1},
    };
    for (const int32_t channelCount : {1, 2, 3}) {
        for (const auto& c : cases) {
            const auto frames = framesOf(c.kinds, channelCount);
            const LoopResult expected = oneByOne(frames, channelCount, c.failingRead);
            for (const unsigned threads : {1u, 2u, 8u}) {
                SCOPED_TRACE(c.kinds + ", failing read " + std::to_string(c.failingRead) + ", "
                    + std::to_string(channelCount) + " channels, " + std::to_string(threads) + " threads");
                EXPECT_EQ(withFrameLoop(frames, channelCount, c.failingRead, threads), expected);
            }
        }
    }
}

} // namespace
} // namespace marlune
