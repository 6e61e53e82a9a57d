/*
 * Applies seeded random changes to a frame that has been taken apart into fields, tables and
 * arithmetic code. mutateFields makes one to three edits that may leave the fields inconsistent,
 * then repair brings them back within the format's limits, and leaveRange may afterwards break one
 * limit on purpose. mutateCode treats the code separately and can ask the caller to encode anew,
 * for which dsdFor makes the samples. crossOver copies one part from a donor and ends in the same
 * repair. Random choices go through uniform, chance and index, so adding or reordering draws
 * changes what a given seed produces.
 */
#include "fuzz/common/FrameMutator.h"

#include "format/DsdFormat.h"
#include "encoder/SideInformationWriter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace marlune::fuzz {

namespace {

// The largest value a field of riceParameterBits bits can hold; a width of 3 would give 7.
constexpr int32_t maxRiceParameter = (1 << riceParameterBits) - 1;

// The limits of one of the two segmentations of a frame.
struct SegmentLimits {
    // Counts the last segment too, whose length is not listed, so a list of lengths holds at most
    // maxSegments - 1 entries.
    int32_t maxSegments;
    int32_t minSegmentBits;
    int32_t frameBits;      // samples of one channel
    int32_t maxSegmentSize; // in bytes of one channel: what the longest coded segment may take

    // maxSegmentSize is computed from minSegmentBits, so that member must stay declared before it:
    // members are initialised in declaration order.
    SegmentLimits(int32_t fsMultiple, bool forFilters)
        : maxSegments(forFilters ? maxFilterSegments : maxPtableSegments),
          minSegmentBits(forFilters ? minFilterSegmentBits : minPtableSegmentBits),
          frameBits(bytesPerChannelAt(fsMultiple) * 8),
          maxSegmentSize(bytesPerChannelAt(fsMultiple) - minSegmentBits / 8)
    {
    }

    // The coded lengths a segment may have at this resolution, after `usedBits` of its channel:
    // at least one shortest segment, and at least one left for the rest of the channel.
    int32_t minUnits(int32_t resolution) const { return (minSegmentBits + 8 * resolution - 1) / (8 * resolution); }
    int32_t maxUnits(int32_t resolution, int32_t usedBits) const
    {
        // Rounds down, where minUnits rounds up. With 37632 bits per channel, a shortest segment
        // of 1024 bits and a resolution of 3 bytes, minUnits is 1047 / 24 = 43 and the maximum for
        // an unused channel is 36608 / 24 = 1525. The result can be zero or negative once the
        // channel is nearly used up, so callers compare it with minUnits before clamping.
        return (frameBits - minSegmentBits - usedBits) / (8 * resolution);
    }
};

// A list per coded channel: one with allChannelsSame, otherwise one per channel (copies of the
// last one present, or none).
template <typename Element>
void resizeLists(std::vector<std::vector<Element>>& lists, bool allChannelsSame, int32_t channelCount)
{
    const std::size_t wanted = allChannelsSame ? 1 : static_cast<std::size_t>(channelCount);
    // Going from one shared list to one per channel repeats it, which keeps the meaning; going the
    // other way keeps the first channel's list.
    const std::vector<Element> filler = lists.empty() ? std::vector<Element> {} : lists.back();
    lists.resize(wanted, filler);
}

// Brings the resolution and every coded length into range, dropping the segments that no longer fit.
void repairSegmentation(SegmentationDescription& segmentation, const SegmentLimits& limits, int32_t channelCount)
{
    resizeLists(segmentation.segmentLengths, segmentation.allChannelsSame, channelCount);
    // At least 1, because minUnits and maxUnits divide by the resolution.
    segmentation.resolution = std::clamp(segmentation.resolution, 1, limits.maxSegmentSize);
    const int32_t resolution = segmentation.resolution;
    for (auto& lengths : segmentation.segmentLengths) {
        // One fewer than maxSegments, leaving room for the unlisted last segment.
        if (lengths.size() > static_cast<std::size_t>(limits.maxSegments - 1))
            lengths.resize(static_cast<std::size_t>(limits.maxSegments - 1));
        // Each length is limited by what the segments before it took. With 37632 bits, a shortest
        // segment of 1024 bits and a resolution of 4 bytes, the lengths {2000, 50} become {1144}:
        // the first is clamped to 36608 / 32, after which no units are left for the second, and
        // the last segment gets the remaining 1024 bits.
        int32_t usedBits = 0;
        for (std::size_t segment = 0; segment < lengths.size(); ++segment) {
            const int32_t maxUnits = limits.maxUnits(resolution, usedBits);
            // Tested before the clamp, since std::clamp is undefined when its lower bound exceeds
            // its upper one.
            if (limits.minUnits(resolution) > maxUnits) {
                lengths.resize(segment);
                break;
            }
            lengths[segment] = std::clamp(lengths[segment], limits.minUnits(resolution), maxUnits);
            usedBits += lengths[segment] * resolution * 8;
        }
    }
}

// Compares counts, not lengths: a mapping holds one table number per segment, so it fits both
// segmentations even when they are cut at different places.
bool sameSegmentCounts(const SegmentationDescription& first, const SegmentationDescription& second,
    int32_t channelCount)
{
    for (int32_t channel = 0; channel < channelCount; ++channel)
        if (segmentCountOf(first, channel) != segmentCountOf(second, channel))
            return false;
    return true;
}

// Channel 0 is the reference; a single channel agrees with itself.
bool segmentCountsAgree(const SegmentationDescription& segmentation, int32_t channelCount)
{
    for (int32_t channel = 1; channel < channelCount; ++channel)
        if (segmentCountOf(segmentation, channel) != segmentCountOf(segmentation, 0))
            return false;
    return true;
}

// A table number for every segment, each one seen before or the next new one, no more tables than
// the frame may have. Returns how many tables the mapping uses.
int32_t repairMapping(MappingDescription& mapping, const SegmentationDescription& segmentation, int32_t channelCount)
{
    // Cleared before the lists are resized, so that the shared list is copied to every channel and
    // each copy can then take its own channel's segment count.
    if (mapping.allChannelsSame && !segmentCountsAgree(segmentation, channelCount))
        mapping.allChannelsSame = false;
    resizeLists(mapping.tableNumbers, mapping.allChannelsSame, channelCount);
    const int32_t maxTables = tablesPerChannel * channelCount;
    // Starts at 1 because the first segment of the first channel is forced to table 0. From there
    // a number may be at most one past those seen: {3, 3, 1} becomes {0, 1, 1}, using two tables.
    int32_t knownTables = 1;
    for (std::size_t channel = 0; channel < mapping.tableNumbers.size(); ++channel) {
        auto& tables = mapping.tableNumbers[channel];
        tables.resize(static_cast<std::size_t>(segmentCountOf(segmentation, static_cast<int32_t>(channel))), 0);
        for (std::size_t segment = 0; segment < tables.size(); ++segment) {
            int32_t& table = tables[segment];
            if (channel == 0 && segment == 0)
                table = 0;
            table = std::clamp(table, 0, knownTables);
            // At the table limit no new number may be opened, so the segment falls back to the
            // highest existing table.
            if (table == knownTables && knownTables == maxTables)
                table = knownTables - 1;
            if (table == knownTables)
                ++knownTables;
        }
    }
    return knownTables;
}

// The coding methods a table of `length` values allows: direct always, a predictor only when it
// leaves at least one value to predict.
void repairCoding(TableCoding& coding, int32_t length)
{
    // The method is checked before it is used as an index into predictorOrders; the test below
    // relies on short-circuiting for that.
    const bool predictor = coding.codingMethod >= 0 && coding.codingMethod < predictorCount;
    if (!predictor || predictorOrders[coding.codingMethod] >= length)
        coding.codingMethod = TableCoding::direct;
    coding.riceParameter = std::clamp(coding.riceParameter, 0, maxRiceParameter);
}

// Settles the length first, then the values, then the coding, because repairCoding judges the
// predictor by the final length. A filter cut to a single coefficient leaves a predictor nothing
// to predict and becomes direct.
void repairFilter(FilterDescription& filter)
{
    if (filter.coefficients.empty())
        filter.coefficients = { 64 };
    if (filter.coefficients.size() > static_cast<std::size_t>(maxPredictionOrder))
        filter.coefficients.resize(maxPredictionOrder);
    for (int32_t& coefficient : filter.coefficients)
        coefficient = std::clamp(coefficient, minCoefficient, maxCoefficient);
    repairCoding(filter.coding, static_cast<int32_t>(filter.coefficients.size()));
}

// Follows the same order as repairFilter: an empty table gets one entry, a long one is cut, and
// only then is the coding checked against the length.
void repairPtable(PtableDescription& ptable)
{
    if (ptable.entries.empty())
        ptable.entries = { maxPtableEntry };
    if (ptable.entries.size() > static_cast<std::size_t>(maxPtableLength))
        ptable.entries.resize(maxPtableLength);
    for (int32_t& entry : ptable.entries)
        entry = std::clamp(entry, minPtableEntry, maxPtableEntry);
    repairCoding(ptable.coding, static_cast<int32_t>(ptable.entries.size()));
}

// As many tables as the mapping uses: extra ones go, missing ones are copies of one present.
template <typename Table>
void resizeTables(std::vector<Table>& tables, int32_t count, const Table& fallback, FrameMutator& mutator)
{
    // Taken before the resize, so that copies are drawn from the original tables only. With none
    // present the fallback stays, and uniform is not called with an upper bound of -1.
    const std::size_t present = tables.size();
    tables.resize(static_cast<std::size_t>(count), fallback);
    for (std::size_t table = present; present > 0 && table < tables.size(); ++table)
        tables[table] = tables[static_cast<std::size_t>(mutator.uniform(0, static_cast<int32_t>(present) - 1))];
}

// A predictively coded table with a value one step past its range at `position`.
template <typename Values>
void predictedOutOfRange(Values& values, TableCoding& coding, int32_t position, int32_t value)
{
    const int32_t length = static_cast<int32_t>(values.size());
    coding.codingMethod = 0; // the last value: leaves every value but the first to predict
    // A table of one value has nothing to predict, so it is grown to two.
    if (length < 2)
        values.resize(2, values.empty() ? 1 : values.back());
    // Index 0 is excluded because the first value is not predicted. A position past the end lands
    // on the last value: 90 in a table of ten becomes index 9.
    values[static_cast<std::size_t>(std::clamp(position, 1, static_cast<int32_t>(values.size()) - 1))] = value;
}

} // namespace

// A new value for a field: half the time one to four steps away, a fifth of the time exactly at a
// limit, otherwise anywhere in the range. Requires low <= high. A small step can be clamped back
// to the old value, so a change is not guaranteed.
int32_t FrameMutator::nearOrAnywhere(int32_t value, int32_t low, int32_t high)
{
    const int32_t choice = uniform(0, 9);
    if (choice < 5)
        return std::clamp(value + (chance(50) ? 1 : -1) * uniform(1, 4), low, high);
    if (choice < 7)
        return chance(50) ? low : high;
    return uniform(low, high);
}

void FrameMutator::mutateFields(FrameParts& parts)
{
    FrameDescription& frame = parts.description;
    const int32_t changes = uniform(1, 3);
    for (int32_t change = 0; change < changes; ++change)
        mutateField(frame);
    // Runs once after all the edits, so the edit functions must cope with what earlier edits left
    // behind, such as lists of the wrong length.
    repair(frame);
    // Has to come after repair, which would undo the violation.
    if (outOfRange_ && chance(15))
        leaveRange(frame);
}

void FrameMutator::mutateField(FrameDescription& frame)
{
    // The thresholds are cumulative, so the weight of a branch is its distance from the one
    // before: 15 in 100 edits go to the filter segmentation, 20 to a filter's contents. Moving one
    // threshold also changes its neighbour's share.
    const int32_t choice = uniform(0, 99);
    if (choice < 10) {
        mutateFlag(frame);
    } else if (choice < 25) {
        mutateSegmentation(frame, frame.filterSegmentation, true);
    } else if (choice < 35) {
        // While the segmentation is shared, repair uses the filters' one for both. It is therefore
        // unshared first, starting from a copy, so that the edit takes effect and builds on the
        // segments in use.
        if (frame.sameSegmentation) {
            frame.sameSegmentation = false;
            frame.ptableSegmentation = frame.filterSegmentation;
        }
        mutateSegmentation(frame, frame.ptableSegmentation, false);
    } else if (choice < 45) {
        mutateMapping(frame, frame.filterMapping, static_cast<int32_t>(frame.filters.size()));
    } else if (choice < 50) {
        // Unshared for the same reason as the segmentation above.
        if (frame.sameMapping) {
            frame.sameMapping = false;
            frame.ptableMapping = frame.filterMapping;
        }
        mutateMapping(frame, frame.ptableMapping, static_cast<int32_t>(frame.ptables.size()));
    } else if (choice < 55) {
        // Resized first, as the list may be shorter than the channel count and the index is drawn
        // from the channels.
        frame.halfProbability.resize(static_cast<std::size_t>(frame.channelCount), 0);
        int32_t& half = frame.halfProbability[static_cast<std::size_t>(uniform(0, frame.channelCount - 1))];
        half = 1 - half;
    } else if (choice < 75) {
        if (!frame.filters.empty())
            mutateFilter(frame.filters[index(frame.filters)]);
    } else if (choice < 90) {
        if (!frame.ptables.empty())
            mutatePtable(frame.ptables[index(frame.ptables)]);
    } else {
        mutateTables(frame);
    }
}

// Flips one of six sharing flags. The allChannelsSame flags are flipped without touching their
// lists; resizeLists later brings the number of lists into line.
void FrameMutator::mutateFlag(FrameDescription& frame)
{
    switch (uniform(0, 5)) {
    case 0:
        frame.sameSegmentation = !frame.sameSegmentation;
        // On unsharing, the separate copy may be stale, so it is replaced by the one both used
        // until now.
        if (!frame.sameSegmentation)
            frame.ptableSegmentation = frame.filterSegmentation;
        break;
    case 1:
        frame.sameMapping = !frame.sameMapping;
        if (!frame.sameMapping)
            frame.ptableMapping = frame.filterMapping;
        break;
    case 2:
        frame.filterSegmentation.allChannelsSame = !frame.filterSegmentation.allChannelsSame;
        break;
    case 3:
        frame.ptableSegmentation.allChannelsSame = !frame.ptableSegmentation.allChannelsSame;
        break;
    case 4:
        frame.filterMapping.allChannelsSame = !frame.filterMapping.allChannelsSame;
        break;
    default:
        frame.ptableMapping.allChannelsSame = !frame.ptableMapping.allChannelsSame;
        break;
    }
}

void FrameMutator::mutateSegmentation(FrameDescription& frame, SegmentationDescription& segmentation, bool forFilters)
{
    const SegmentLimits limits(frame.fsMultiple, forFilters);
    // Leaves at least one list to pick from, even after an edit that changed allChannelsSame.
    resizeLists(segmentation.segmentLengths, segmentation.allChannelsSame, frame.channelCount);
    auto& lengths = segmentation.segmentLengths[index(segmentation.segmentLengths)];
    // Guards the divisions below against a resolution of 0.
    const int32_t resolution = std::max(segmentation.resolution, 1);
    switch (uniform(0, 4)) {
    case 0: { // another resolution, the segment ends kept where they can be
        const int32_t wanted = chance(50) ? nearOrAnywhere(resolution, 1, limits.maxSegmentSize)
                                          : std::clamp(chance(50) ? resolution * 2 : resolution / 2, 1,
                                              limits.maxSegmentSize);
        // Rescales the lengths of every channel, since they share the resolution. 100 units of 4
        // bytes become 50 units of 8, or 133 units of 3, which ends one byte early through
        // rounding down.
        for (auto& list : segmentation.segmentLengths)
            for (int32_t& length : list)
                length = std::max(1, length * resolution / wanted);
        segmentation.resolution = wanted;
        break;
    }
    case 1: // one more segment
        // At most half the longest length, so that other segments have a chance to fit; repair
        // shortens or drops those that do not. The inner std::max keeps the range valid: at the
        // largest resolution maxUnits is at most 1, so its half is 0.
        lengths.insert(lengths.begin() + uniform(0, static_cast<int32_t>(lengths.size())),
            uniform(limits.minUnits(resolution), std::max(limits.minUnits(resolution), limits.maxUnits(resolution, 0) / 2)));
        break;
    case 2: // one segment fewer
        if (!lengths.empty())
            lengths.erase(lengths.begin() + static_cast<std::ptrdiff_t>(index(lengths)));
        break;
    case 3: // another length
        if (!lengths.empty()) {
            int32_t& length = lengths[index(lengths)];
            // The limits ignore the other segments of the channel; repair applies what they leave.
            length = nearOrAnywhere(length, limits.minUnits(resolution), limits.maxUnits(resolution, 0));
        }
        break;
    default:
        segmentation.allChannelsSame = !segmentation.allChannelsSame;
        break;
    }
}

// Changes the sharing flag or one table number. If the mapping {0, 1, 2, 0} with three tables gets
// 3 as its last number, repair accepts it as the next new table when the limit allows, and
// resizeTables supplies the fourth table as a copy of one present.
void FrameMutator::mutateMapping(FrameDescription& frame, MappingDescription& mapping, int32_t tableCount)
{
    if (chance(20)) {
        mapping.allChannelsSame = !mapping.allChannelsSame;
        return;
    }
    resizeLists(mapping.tableNumbers, mapping.allChannelsSame, frame.channelCount);
    auto& tables = mapping.tableNumbers[index(mapping.tableNumbers)];
    if (tables.empty())
        return;
    // One past the tables in use is a new table; the repair numbers it in order.
    tables[index(tables)] = uniform(0, tableCount);
}

void FrameMutator::mutateCoding(TableCoding& coding, int32_t length)
{
    if (chance(60)) {
        // The range starts at direct, which lies just below predictor 0, so stepping down in the
        // loop ends there when no predictor is short enough.
        coding.codingMethod = uniform(TableCoding::direct, predictorCount - 1);
        // A predictor needs a longer table than its order.
        while (coding.codingMethod != TableCoding::direct && predictorOrders[coding.codingMethod] >= length)
            --coding.codingMethod;
    } else {
        coding.riceParameter = uniform(0, maxRiceParameter);
    }
}

// Changes the length, one value or the coding; a value is twice as likely as either other.
// `values` must not be empty, since an element is picked from it. Each grown value is clamped
// before nextValue sees it, so growth continues from values in range. Cutting can leave a
// predictor too long for the table, which repairCoding settles.
template <typename NextValue>
void FrameMutator::mutateTable(std::vector<int32_t>& values, TableCoding& coding, int32_t maxLength, int32_t low,
    int32_t high, NextValue nextValue)
{
    switch (uniform(0, 3)) {
    case 0: { // another length: cut, or grown with values that follow on
        const int32_t length = nearOrAnywhere(static_cast<int32_t>(values.size()), 1, maxLength);
        while (static_cast<int32_t>(values.size()) < length)
            values.push_back(std::clamp(nextValue(values), low, high));
        // Only cuts; after growth the length already matches.
        values.resize(static_cast<std::size_t>(length));
        break;
    }
    case 1:
    case 2: {
        int32_t& value = values[index(values)];
        value = nearOrAnywhere(value, low, high);
        break;
    }
    default:
        mutateCoding(coding, static_cast<int32_t>(values.size()));
        break;
    }
}

void FrameMutator::mutateFilter(FilterDescription& filter)
{
    if (chance(20)) { // the whole filter turned round or scaled
        // Drawn for each coefficient separately: 10 becomes -10, or 5, 10 or 15. The result may
        // pass the coefficient range, and repair clamps it.
        for (int32_t& coefficient : filter.coefficients)
            coefficient = chance(50) ? -coefficient : coefficient * uniform(1, 3) / 2;
        return;
    }
    // Grown coefficients fade, alternating in sign.
    mutateTable(filter.coefficients, filter.coding, maxPredictionOrder, minCoefficient, maxCoefficient,
        [this](const std::vector<int32_t>& values) { return values.empty() ? 64 : -values.back() / 2 + uniform(-8, 8); });
}

// Each new entry is 0 to 8 below the last, and the clamp in mutateTable stops the fall, so long
// growth levels out at minPtableEntry.
void FrameMutator::mutatePtable(PtableDescription& ptable)
{
    // Grown entries fall, as the probabilities of larger predictions do.
    mutateTable(ptable.entries, ptable.coding, maxPtableLength, minPtableEntry, maxPtableEntry,
        [this](const std::vector<int32_t>& values) { return values.empty() ? maxPtableEntry : values.back() - uniform(0, 8); });
}

// Exchanges two tables while the mapping keeps its numbers, so the segments that used one now use
// the other. The two picks can coincide, which changes nothing.
void FrameMutator::mutateTables(FrameDescription& frame)
{
    const auto swapTwo = [this](auto& tables) {
        if (tables.size() >= 2)
            std::swap(tables[index(tables)], tables[index(tables)]);
    };
    if (chance(50))
        swapTwo(frame.filters);
    else
        swapTwo(frame.ptables);
}

// The order matters: segmentations fix how many segments each channel has, mappings need one
// number per segment, and the tables are then matched to how many the mappings use. Extra tables
// are copied at random, so repairing can consume draws.
void FrameMutator::repair(FrameDescription& frame)
{
    const int32_t channelCount = frame.channelCount;
    repairSegmentation(frame.filterSegmentation, SegmentLimits(frame.fsMultiple, true), channelCount);
    if (!frame.sameSegmentation)
        repairSegmentation(frame.ptableSegmentation, SegmentLimits(frame.fsMultiple, false), channelCount);
    const SegmentationDescription& ptableSegments =
        frame.sameSegmentation ? frame.filterSegmentation : frame.ptableSegmentation;

    const int32_t filterCount = repairMapping(frame.filterMapping, frame.filterSegmentation, channelCount);
    // One mapping cannot serve two segmentations with different segment counts. The filters'
    // repaired mapping is the starting point: {0, 1} for a channel with three probability-table
    // segments is extended to {0, 1, 0}.
    if (frame.sameMapping && !sameSegmentCounts(frame.filterSegmentation, ptableSegments, channelCount)) {
        frame.sameMapping = false;
        frame.ptableMapping = frame.filterMapping;
    }
    const int32_t ptableCount =
        frame.sameMapping ? filterCount : repairMapping(frame.ptableMapping, ptableSegments, channelCount);
    // A crossover can bring in a list made for another channel count.
    frame.halfProbability.resize(static_cast<std::size_t>(channelCount), 0);
    for (int32_t& half : frame.halfProbability)
        half = half == 1 ? 1 : 0;

    resizeTables(frame.filters, filterCount, FilterDescription { { 64 }, {} }, *this);
    resizeTables(frame.ptables, ptableCount, PtableDescription { { maxPtableEntry }, {} }, *this);
    // After resizing, so that copies and fallbacks are checked as well.
    for (FilterDescription& filter : frame.filters)
        repairFilter(filter);
    for (PtableDescription& ptable : frame.ptables)
        repairPtable(ptable);
}

// Breaks one rule in a frame that is otherwise in range. It relies on repair having run: every
// list it picks from then has an element. Some cases leave the frame as it was when it lacks the
// segments or channels they need.
void FrameMutator::leaveRange(FrameDescription& frame)
{
    // Returns a reference, so that assigning to the result changes the frame and not a copy.
    const auto pick = [this](auto& items) -> auto& { return items[index(items)]; };
    SegmentationDescription& segmentation = chance(50) || frame.sameSegmentation ? frame.filterSegmentation
                                                                                  : frame.ptableSegmentation;
    // The limits differ for filters and probability tables, so they follow whichever segmentation
    // was chosen.
    const SegmentLimits limits(frame.fsMultiple, &segmentation == &frame.filterSegmentation);
    auto& lengths = pick(segmentation.segmentLengths);
    switch (uniform(0, 8)) {
    case 0: // resolution 0, or one past the longest segment
        segmentation.resolution = chance(50) ? 0 : limits.maxSegmentSize + 1;
        if (lengths.empty())
            lengths.push_back(1);
        break;
    case 1: // a segment one unit too short or too long
        if (lengths.empty())
            lengths.push_back(0);
        // With a shortest segment of 32 units and a longest of 1144, this gives 31 or 1145. The
        // zero pushed above is only a place to write to.
        lengths.back() = chance(50) ? limits.minUnits(segmentation.resolution) - 1
                                    : limits.maxUnits(segmentation.resolution, 0) + 1;
        break;
    case 2: // one segment more than a channel may have
        // As many listed lengths as there may be segments; the unlisted last one makes it one too
        // many.
        lengths.resize(static_cast<std::size_t>(limits.maxSegments), limits.minUnits(segmentation.resolution));
        break;
    case 3: { // a table number beyond the next new one
        auto& tables = pick(frame.filterMapping.tableNumbers);
        // With two filters the next new number would be 2, so 3 skips one. A list with a single
        // number is left alone.
        if (tables.size() > 1)
            tables.back() = static_cast<int32_t>(frame.filters.size()) + 1;
        break;
    }
    case 4: // no such predictor, or a predictor as long as the table
        // Methods count from 0, so predictorCount is the first that does not exist.
        if (chance(50))
            pick(frame.filters).coding = { chance(50) ? predictorCount : 2, 0 };
        else
            pick(frame.ptables).coding = { chance(50) ? predictorCount : 2, 0 };
        break;
    case 5: { // a predicted coefficient one past its range
        FilterDescription& filter = pick(frame.filters);
        predictedOutOfRange(filter.coefficients, filter.coding, uniform(1, maxPredictionOrder),
            chance(50) ? maxCoefficient + 1 : minCoefficient - 1);
        break;
    }
    case 6: { // a predicted probability-table entry one past its range
        PtableDescription& ptable = pick(frame.ptables);
        predictedOutOfRange(ptable.entries, ptable.coding, uniform(1, maxPtableLength),
            chance(50) ? maxPtableEntry + 1 : minPtableEntry - 1);
        break;
    }
    case 7: // a filter more or fewer than the mapping uses: the tables are read out of step
        // Removes a filter only when another remains, so the list never becomes empty. The mapping
        // is not adjusted.
        if (chance(50) || frame.filters.size() < 2)
            frame.filters.push_back(frame.filters.front());
        else
            frame.filters.pop_back();
        break;
    default: // a mapping shared by channels whose segment counts differ
        // Needs a separate list of lengths for channel 1, which gets the extra segment alone.
        if (!frame.filterSegmentation.allChannelsSame && frame.channelCount > 1) {
            frame.filterMapping.allChannelsSame = true;
            frame.filterSegmentation.segmentLengths[1].push_back(limits.minUnits(frame.filterSegmentation.resolution));
        }
        break;
    }
}

// Treats the code as one bit per byte. Of 100 calls about 35 keep it, 20 ask for a new one and 45
// change it: zeros, flipped bits, or a cut or longer end, 15 each. With remake the old code stays
// in place, which lets mutateFrame fall back to it when encoding is refused or too costly.
FrameMutator::CodeChange FrameMutator::mutateCode(FrameParts& parts)
{
    auto& code = parts.code;
    const int32_t choice = uniform(0, 99);
    if (choice < 35)
        return CodeChange::keep;
    if (choice < 55)
        return CodeChange::remake;
    if (choice < 70) {
        code.assign(static_cast<std::size_t>(uniform(0, 64)), 0);
    } else if (choice < 85) {
        // A few bits flipped; the first bit of a code must be 0, so it is left alone mostly.
        const int32_t flips = uniform(1, 8);
        for (int32_t flip = 0; flip < flips && !code.empty(); ++flip) {
            const int32_t first = chance(95) ? 1 : 0;
            // Skips a one-bit code when its first bit is to be spared, as the range would be
            // empty.
            if (static_cast<int32_t>(code.size()) > first)
                code[static_cast<std::size_t>(uniform(first, static_cast<int32_t>(code.size()) - 1))] ^= 1;
        }
    } else if (chance(50)) {
        code.resize(static_cast<std::size_t>(uniform(0, static_cast<int32_t>(code.size()))));
    } else {
        for (int32_t bit = uniform(1, 64); bit > 0; --bit)
            code.push_back(static_cast<uint8_t>(uniform(0, 1)));
    }
    return CodeChange::mutated;
}

// Makes one frame of DSD, interleaved by byte: an idle pattern, noise or a tone, equally likely.
// The encoder thus meets input from very regular to random.
std::vector<uint8_t> FrameMutator::dsdFor(const FrameDescription& frame)
{
    const int32_t channelCount = frame.channelCount;
    const int32_t channelBytes = bytesPerChannelAt(frame.fsMultiple);
    std::vector<uint8_t> dsd(static_cast<std::size_t>(channelBytes) * channelCount);
    const int32_t kind = uniform(0, 2);
    if (kind == 0) {
        std::fill(dsd.begin(), dsd.end(), 0x69); // the idle pattern of a sigma-delta modulator
    } else if (kind == 1) {
        for (uint8_t& byte : dsd)
            byte = static_cast<uint8_t>(uniform(0, 255));
    } else {
        // A tone, each channel at its own phase, through a first-order sigma-delta modulator: the
        // phasor turns by a fixed angle per sample, the integrator keeps the bits' mean on it.
        const double angle = 2 * std::numbers::pi / uniform(16, 4096);
        // A level of 0.10 to 0.50 stays below the modulator's output of 1, so the integrator
        // remains bounded.
        const double level = uniform(10, 50) / 100.0;
        for (int32_t channel = 0; channel < channelCount; ++channel) {
            double re = std::cos(channel), im = std::sin(channel), integrator = 0;
            for (int32_t byte = 0; byte < channelBytes; ++byte) {
                uint32_t bits = 0;
                for (int32_t bit = 0; bit < 8; ++bit) {
                    // The output is decided before the sample is added. Channel 0 starts with im
                    // and integrator at 0, so it emits 1 and the integrator falls to -1, then 0 is
                    // emitted and it returns to about zero.
                    const double output = integrator >= 0 ? 1.0 : -1.0;
                    integrator += level * im - output;
                    bits = bits << 1 | (output > 0 ? 1u : 0u);
                    // Held in a temporary because the next line still needs the old re.
                    const double turned = re * std::cos(angle) - im * std::sin(angle);
                    im = re * std::sin(angle) + im * std::cos(angle);
                    re = turned;
                }
                // In stereo, byte 3 of channel 1 goes to index 3 * 2 + 1 = 7. The earliest sample
                // is in the top bit.
                dsd[static_cast<std::size_t>(byte) * channelCount + channel] = static_cast<uint8_t>(bits);
            }
        }
    }
    return dsd;
}

// Replaces one part of the frame and keeps its geometry and code. leaveRange is not called here,
// so the fields end as repair leaves them.
void FrameMutator::crossOver(FrameParts& parts, const FrameParts& other)
{
    FrameDescription& frame = parts.description;
    const FrameDescription& donor = other.description;
    const auto pick = [this](auto& items) -> auto& { return items[index(items)]; };
    const auto pickFrom = [this](const auto& items) -> const auto& { return items[index(items)]; };
    switch (uniform(0, 5)) {
    case 0:
        // The frame's mapping stays. If it uses four filters and the donor brings two, repair adds
        // two copies.
        frame.filters = donor.filters;
        break;
    case 1:
        frame.ptables = donor.ptables;
        break;
    case 2:
        if (!frame.filters.empty() && !donor.filters.empty())
            pick(frame.filters) = pickFrom(donor.filters);
        break;
    case 3:
        if (!frame.ptables.empty() && !donor.ptables.empty())
            pick(frame.ptables) = pickFrom(donor.ptables);
        break;
    case 4: // the segmentations and mappings, when the channel counts agree
        // Taken together, since mappings depend on segment counts and both may hold a list per
        // channel. The donor's sample rate may still differ; repair fits the lengths to this
        // frame's.
        if (frame.channelCount == donor.channelCount) {
            frame.sameSegmentation = donor.sameSegmentation;
            frame.filterSegmentation = donor.filterSegmentation;
            frame.ptableSegmentation = donor.ptableSegmentation;
            frame.sameMapping = donor.sameMapping;
            frame.filterMapping = donor.filterMapping;
            frame.ptableMapping = donor.ptableMapping;
        }
        break;
    default:
        frame.halfProbability = donor.halfProbability;
        break;
    }
    repair(frame);
}

} // namespace marlune::fuzz
