#pragma once

// Helpers shared by the decoder's tests: bit strings, frames in the decoder's buffer and fatal
// errors.

#include "common/FatalError.h"
#include "dst/Decoder.h"
#include "encoder/BitWriter.h"
#include "tests/testkit/DsdMaterial.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace marlune::test {

// Bytes from a string of '0' and '1' (other characters are ignored), zero-padded to a whole byte.
inline std::vector<uint8_t> bytesFromBits(const std::string& bits)
{
    BitWriter writer;
    for (const char bit : bits)
        if (bit == '0' || bit == '1')
            writer.writeBits(bit == '1' ? 1 : 0, 1);
    writer.padToByte();
    return writer.takeBytes();
}

// A bit stream built field by field, for feeding readers.
class BitStream {
public:
    BitStream& bits(uint32_t value, int32_t width)
    {
        writer_.writeBits(value, width);
        return *this;
    }
    BitStream& rice(int32_t value, int32_t m)
    {
        writer_.writeRiceValue(value, m);
        return *this;
    }
    // A pattern behind the fields under test: reading it back shows that exactly those were read.
    BitStream& marker() { return bits(markerPattern, markerBits); }

    std::vector<uint8_t> bytes() const
    {
        BitWriter padded = writer_;
        padded.padToByte();
        return padded.bytes();
    }

    static constexpr uint32_t markerPattern = 0b1011001;
    static constexpr int32_t markerBits = 7;

private:
    BitWriter writer_;
};

// Expects `action` to throw FatalError with exactly this text, stream and exit code 1.
inline void expectFatal(const std::function<void()>& action, const std::string& text, Stream stream)
{
    try {
        action();
        ADD_FAILURE() << "no FatalError; expected " << text;
    } catch (const FatalError& error) {
        EXPECT_EQ(error.text(), text);
        EXPECT_EQ(error.stream(), stream) << text;
        EXPECT_EQ(error.exitCode(), 1) << text;
    }
}

// A decoder set up for one conversion, with helpers to hand it frames. The reference
// reconstruction by default: it keeps every intermediate for the tests to look at.
struct Decoder {
    Decoder(int32_t fsMultiple, int32_t channelCount, Reconstruction reconstruction = Reconstruction::reference)
    {
        initDecoder(state, fsMultiple, channelCount, reconstruction);
    }
    ~Decoder() { freeDecoder(state); }

    int32_t decode(const std::vector<uint8_t>& frame, int32_t frameNumber = 0)
    {
        std::copy(frame.begin(), frame.end(), state.frameBuffer.begin());
        return decodeFrame(state, frameNumber, static_cast<int32_t>(frame.size()));
    }

    std::vector<uint8_t> output() const
    {
        const auto size = static_cast<std::size_t>(state.header.channelCount) * state.header.bytesPerChannel;
        return {state.outputBuffer.begin(), state.outputBuffer.begin() + size};
    }

    DecoderState state;
};

using testkit::sigmaDeltaFrame;

} // namespace marlune::test
