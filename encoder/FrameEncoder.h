#pragma once

#include "encoder/FrameDescription.h"

#include <cstdint>
#include <span>
#include <vector>

namespace marlune {

// Encodes one frame of DSD as a DST-coded frame in the layout the decoder reads: the dstCoded bit,
// the side information of `frame`, the arithmetic code of the samples under its filters and
// probability tables, and zero bits to a whole byte. `dsd` holds channelCount × bytesPerChannel
// bytes interleaved by channel (byte k of channel c at k × channelCount + c, the earliest sample
// in the most significant bit). The description must be valid: segments that fit the frame and
// tables that keep to their ranges; one that maps a filter or table it does not hold throws
// std::invalid_argument.
std::vector<uint8_t> encodeFrame(const FrameDescription& frame, std::span<const uint8_t> dsd);

// A frame stored without DST coding: a header byte of 0, then the DSD bytes.
std::vector<uint8_t> encodePlainFrame(std::span<const uint8_t> dsd);

} // namespace marlune
