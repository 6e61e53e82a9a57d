#pragma once

#include "fuzz/common/FrameParts.h"

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace marlune::fuzz {

// Structure-aware mutation of DST-coded frames. Random bytes break a bit-packed frame's side
// information early, so the decoder's deep paths (several segments, shared filters and tables,
// predictive table coding, long codes) are seldom reached by them. This mutator changes fields
// instead: a segmentation, a mapping, a filter, a probability table, their coding, a flag. Each
// change keeps within the field's range, or now and then lands just outside it (one past a limit,
// predictor 3, a table number beyond the next new one); a repair step then makes the rest of the
// frame agree with it (list lengths, table numbering and counts), so that the decoder reads on
// past the change. The same seed gives the same changes.
class FrameMutator {
public:
    explicit FrameMutator(uint32_t seed, bool outOfRange = true)
        : random_(seed), outOfRange_(outOfRange)
    {
    }

    // Changes one to three fields of `parts` within their ranges and repairs the frame around
    // them; then, with outOfRange, sets one field just outside its range in one frame of seven.
    void mutateFields(FrameParts& parts);

    // Takes one part of `other` into `parts`: its filters, its probability tables, one of each,
    // its segmentations and mappings, or its half-probability flags. Then repairs.
    void crossOver(FrameParts& parts, const FrameParts& other);

    // Changes the arithmetic code: leaves it, cuts it, flips a few bits, or makes it all zeros
    // (which the decoder reads to the frame's end). remakeCode is the caller's to do with the
    // encoder when chosen.
    enum class CodeChange { keep, remake, mutated };
    CodeChange mutateCode(FrameParts& parts);

    // DSD for a re-made code: the idle pattern of a modulator, a tone through a first-order
    // sigma-delta modulator, or random bits; channelCount × bytesPerChannel bytes, interleaved.
    std::vector<uint8_t> dsdFor(const FrameDescription& frame);

    // Makes the frame's parts agree with each other: one list per coded channel, a table number
    // for every segment, tables numbered in order of first use, as many filters and probability
    // tables as the mappings use. Without outOfRange it also brings every field into its range.
    void repair(FrameDescription& frame);

    bool chance(int32_t percent) { return uniform(0, 99) < percent; }
    int32_t uniform(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random_); }
    // A random index into a list that is not empty.
    template <typename List>
    std::size_t index(const List& list)
    {
        return static_cast<std::size_t>(uniform(0, static_cast<int32_t>(list.size()) - 1));
    }

private:
    void mutateField(FrameDescription& frame);
    void mutateFlag(FrameDescription& frame);
    void mutateSegmentation(FrameDescription& frame, SegmentationDescription& segmentation, bool forFilters);
    void mutateMapping(FrameDescription& frame, MappingDescription& mapping, int32_t tableCount);
    void mutateFilter(FilterDescription& filter);
    void mutatePtable(PtableDescription& ptable);
    void mutateCoding(TableCoding& coding, int32_t length);
    // One change to a filter's or table's values in low..high (at most maxLength of them), or to
    // its coding; nextValue gives the value that lengthens the list.
    template <typename NextValue>
    void mutateTable(std::vector<int32_t>& values, TableCoding& coding, int32_t maxLength, int32_t low, int32_t high,
        NextValue nextValue);
    void mutateTables(FrameDescription& frame);
    // Sets one field of a repaired frame just outside its range.
    void leaveRange(FrameDescription& frame);
    // A value in low..high: near `value`, at an edge, or anywhere.
    int32_t nearOrAnywhere(int32_t value, int32_t low, int32_t high);

    std::minstd_rand random_;
    bool outOfRange_;
};

} // namespace marlune::fuzz
