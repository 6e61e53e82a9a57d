#pragma once

#include "dst/TableSet.h"
#include "encoder/BitWriter.h"
#include "encoder/FrameDescription.h"

#include <cstdint>

namespace marlune {

// Writers of the side information of a DST-coded frame, in the layout the decoder reads. Each
// writes what it is given without checking it, so tests can also produce malformed frames.

// The segment count of `channel` under a segmentation: its coded lengths plus the last segment.
int32_t segmentCountOf(const SegmentationDescription& segmentation, int32_t channel);

// One segmentation: the all-channels bit, then per coded channel its end-of-channel bits and
// lengths, with the resolution before the first length of all.
void writeSegmentation(BitWriter& writer, const SegmentationDescription& segmentation, int32_t channelCount,
    int32_t channelBytes, int32_t minSegmentBits);

// One mapping of the segments of `segmentation`.
void writeMapping(BitWriter& writer, const MappingDescription& mapping, const SegmentationDescription& segmentation,
    int32_t channelCount);

// One filter or one probability table; tableSet supplies the predictors of its type.
void writeFilter(BitWriter& writer, const FilterDescription& filter, const TableSet& tableSet);
void writeProbabilityTable(BitWriter& writer, const PtableDescription& ptable, const TableSet& tableSet);

// The whole side information of a frame after its dstCoded bit: segmentations, mappings,
// halfProbability bits, filters, probability tables.
void writeSideInformation(BitWriter& writer, const FrameDescription& frame);

// The predictor sets of filters and of probability tables, as the decoder holds them.
TableSet filterTableSet();
TableSet ptableTableSet();

} // namespace marlune
