#pragma once

#include "dsdiff/Chunk.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace marlune {

// How a DSF file holds the channels of a DSDIFF input. DSF names its layout by one number, the
// channel type, and stands the channels in that type's order; DSDIFF names each channel by an ID,
// in any order.
struct DsfLayout {
    uint32_t channelType = 0;            // 1 mono, 2 stereo, ... 7 (5.1): dsfChannelTypeName()
    std::vector<int32_t> inputChannelOf; // DSF channel k holds the input's channel inputChannelOf[k]
    // The input numbers its channels ("C001", ...) or does not name them: the layout is the usual
    // one for their count, in the input's order, and only assumed.
    bool assumed = false;
};

// The DSF layout of a DSDIFF input with these channel IDs ("CHNL"; empty when unknown):
//   "C   "                                   1 (mono)
//   "SLFT" "SRGT"                            2 (L R)
//   "MLFT" "MRGT" "C   "                     3 (L R C)
//   "MLFT" "MRGT" "LS  " "RS  "              4 (L R BL BR)
//   "MLFT" "MRGT" "C   " "LFE "              5 (L R C LFE)
//   "MLFT" "MRGT" "C   " "LS  " "RS  "       6 (L R C BL BR)
//   "MLFT" "MRGT" "C   " "LFE " "LS  " "RS  " 7 (L R C LFE BL BR)
// in any order, reordered into DSF's. Numbered or unknown IDs keep the input's order and take the
// type of their count (1 → 1, 2 → 2, 3 → 3, 4 → 4, 5 → 6, 6 → 7). Nothing when DSF cannot hold
// the channels: more than 6, or IDs that name no layout.
std::optional<DsfLayout> dsfLayoutOf(std::span<const ChunkId> channelIds, int32_t channelCount);

// "mono", "stereo (L R)", ... "5.1 (L R C LFE BL BR)".
std::string_view dsfChannelTypeName(uint32_t channelType);

} // namespace marlune
