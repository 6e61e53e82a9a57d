#pragma once

#include "dst/DecoderState.h"
#include "encoder/FrameDescription.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace marlune::fuzz {

// A DST-coded frame taken apart: its side information as fields, and its arithmetic code as the
// frame holds it, one bit (0 or 1) per byte.
struct FrameParts {
    FrameDescription description;
    std::vector<uint8_t> code;
};

// Takes DST-coded frames apart with the decoder's own unpacking, so that the fields are exactly
// what the decoder reads. Holds one decoder per geometry, set up on first use, for a few geometries.
class FrameReader {
public:
    // The parts of `frame` at this geometry (fsMultiple 64, 128 or 256; 1..127 channels). Nothing
    // for a plain frame or for side information the decoder refuses; side information that runs
    // past the frame's end is taken as the decoder reads it, padded with zeros, with no code.
    std::optional<FrameParts> read(std::span<const uint8_t> frame, int32_t fsMultiple, int32_t channelCount);

private:
    DecoderState& decoderFor(int32_t fsMultiple, int32_t channelCount);

    static constexpr std::size_t maxDecoders = 18; // every geometry of the frame target
    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<DecoderState>> decoders_;
};

// The frame of `parts`, written with the encoder's frame writer: the dstCoded bit, the side
// information, the code and zero bits to a whole byte. Writes whatever the description says,
// valid or not.
std::vector<uint8_t> writeFrame(const FrameParts& parts);

} // namespace marlune::fuzz
