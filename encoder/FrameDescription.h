#pragma once

#include <cstdint>
#include <vector>

namespace marlune {

// Everything a DST-coded frame states besides its arithmetic code: how the channels are segmented,
// which filter and probability table each segment uses, the tables themselves and how each of them
// is stored. The writers put down exactly what is described, valid or not.

// Stored directly, or predictively with predictor 0..2 and a Rice parameter 0..7.
struct TableCoding {
    static constexpr int32_t direct = -1;
    int32_t codingMethod = direct;
    int32_t riceParameter = 0;
};

// A prediction filter: 1..128 coefficients, -256..255 each.
struct FilterDescription {
    std::vector<int32_t> coefficients;
    TableCoding coding;
};

// A probability table: 1..64 entries, 1..128 each. A table of one entry is stored as its length
// alone and stands for 128, whatever `entries` holds.
struct PtableDescription {
    std::vector<int32_t> entries;
    TableCoding coding;
};

// The coded segment lengths of every coded channel, in units of `resolution` (bytes of one
// channel). The last segment of a channel is not listed: it takes the rest of the frame. With
// allChannelsSame one list is coded for all channels; a missing list means one segment.
struct SegmentationDescription {
    bool allChannelsSame = true;
    int32_t resolution = 1;
    std::vector<std::vector<int32_t>> segmentLengths;
};

// The table number of every segment of every coded channel (channel 0 only, with allChannelsSame).
// Segment 0 of channel 0 is listed but never coded: it always uses table 0. Missing numbers are 0.
struct MappingDescription {
    bool allChannelsSame = true;
    std::vector<std::vector<int32_t>> tableNumbers;
};

struct FrameDescription {
    int32_t channelCount = 1;
    int32_t fsMultiple = 64;
    bool sameSegmentation = true;
    SegmentationDescription filterSegmentation;
    SegmentationDescription ptableSegmentation; // coded only without sameSegmentation
    bool sameMapping = true;
    MappingDescription filterMapping;
    MappingDescription ptableMapping;           // coded only without sameMapping
    std::vector<int32_t> halfProbability;       // per channel, 0 or 1; missing entries are 0
    std::vector<FilterDescription> filters;
    std::vector<PtableDescription> ptables;
};

} // namespace marlune
