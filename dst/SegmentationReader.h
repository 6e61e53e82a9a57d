#pragma once

#include "dst/BitReader.h"
#include "dst/DecoderState.h"

#include <cstdint>

namespace marlune {

// A DST-coded frame divides each channel's samples into segments twice, for the filters and for
// the probability tables, and maps every segment to a table number. These readers take both
// divisions and both mappings from the frame and check them; every failure throws FatalError
// with its message on standard error.

// The sameSegmentation bit, the filter segmentation and, unless shared, the table segmentation.
void readSegmentations(BitReader& reader, FrameHeader& header);

// One segmentation into `segmentation`; allChannelsSame receives the coded-once bit.
// minSegmentBits is the shortest segment in samples.
void readSegmentation(BitReader& reader, int32_t channelCount, int32_t channelBytes, int32_t maxSegments,
    int32_t minSegmentBits, Segmentation& segmentation, int32_t& allChannelsSame);

// The probability tables take the filters' segmentation.
void copyFilterSegmentation(FrameHeader& header);

// The sameMapping bit, the filter mapping, unless shared the table mapping, and the
// halfProbability bit of every channel.
void readMappings(BitReader& reader, FrameHeader& header);

// The table number of every segment of `segmentation` (whose segmentCount is set); tableCount
// receives the number of distinct tables, allChannelsSame the coded-once bit.
void readMapping(BitReader& reader, Segmentation& segmentation, int32_t channelCount, int32_t maxTables,
    int32_t& tableCount, int32_t& allChannelsSame);

// The probability tables take the filters' mapping and count.
void copyFilterMapping(FrameHeader& header);

} // namespace marlune
