// DSF's channel types: which DSDIFF channel IDs make which layout, in DSF's order.
#include "dsf/DsfChannelLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace marlune {
namespace {

// Reads four characters of each name unchecked, so short IDs must be filled up with blanks.
std::vector<ChunkId> ids(std::initializer_list<std::string_view> names)
{
    std::vector<ChunkId> result;
    for (const std::string_view name : names)
        result.push_back({ name[0], name[1], name[2], name[3] });
    return result;
}

// A layout as DSF numbers it, with the IDs in the order in which DSF stores their channels.
struct LayoutCase {
    uint32_t channelType;
    std::vector<ChunkId> dsfOrder;
};

// Types 4 and 5 both have four channels, so the count alone does not settle the type; the IDs do.
const std::vector<LayoutCase> namedLayouts = {
    { 1, ids({ "C   " }) },
    { 2, ids({ "SLFT", "SRGT" }) },
    { 3, ids({ "MLFT", "MRGT", "C   " }) },
    { 4, ids({ "MLFT", "MRGT", "LS  ", "RS  " }) },
    { 5, ids({ "MLFT", "MRGT", "C   ", "LFE " }) },
    { 6, ids({ "MLFT", "MRGT", "C   ", "LS  ", "RS  " }) },
    { 7, ids({ "MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  " }) },
};

// Tries all permutations of each layout, 897 in total, 720 of them for the six channels of type 7.
TEST(DsfLayout, NamedChannelsInAnyOrderStandInDsfsOrder)
{
    for (const LayoutCase& layout : namedLayouts) {
        // Sorted first because std::next_permutation returns false at the last order in sorting
        // sequence; started from the middle, it would leave out the earlier ones.
        std::vector<ChunkId> input = layout.dsfOrder;
        // Every order of the IDs: the first, the reverse, and those between.
        std::sort(input.begin(), input.end());
        do {
            SCOPED_TRACE(std::string(input[0].data(), 4) + "... type " + std::to_string(layout.channelType));
            const std::optional<DsfLayout> found = dsfLayoutOf(input, static_cast<int32_t>(input.size()));
            // Stops the test here, as the lines below read the optional's value.
            ASSERT_TRUE(found);
            EXPECT_EQ(found->channelType, layout.channelType);
            EXPECT_FALSE(found->assumed);
            ASSERT_EQ(found->inputChannelOf.size(), input.size());
            // The map leads from DSF's channel to the input's. For the sorted input C, LFE, LS,
            // MLFT, MRGT, RS and type 7 it is 3, 4, 0, 1, 2, 5: DSF's first channel, MLFT, is
            // input channel 3. The inverse map would fail here.
            for (std::size_t k = 0; k < input.size(); ++k)
                EXPECT_EQ(input[static_cast<std::size_t>(found->inputChannelOf[k])], layout.dsfOrder[k]) << "DSF channel " << k;
        } while (std::next_permutation(input.begin(), input.end()));
    }
}

TEST(DsfLayout, NumberedOrUnknownChannelsTakeTheTypeOfTheirCountInTheInputsOrder)
{
    // Indexed by channel count; entry 0 is a filler. Four channels are taken as type 4 and five as
    // type 6, so type 5 can be reached by named channels but not by a count.
    const uint32_t typeOfCount[] = { 0, 1, 2, 3, 4, 6, 7 };
    for (int32_t count = 1; count <= 6; ++count) {
        SCOPED_TRACE(count);
        std::vector<ChunkId> numbered;
        for (int32_t channel = 0; channel < count; ++channel)
            numbered.push_back({ 'C', '0', '0', static_cast<char>('1' + channel) });
        // Numbered IDs and no IDs at all must give the same answer: the type is a guess from the
        // count, `assumed` says so, and the channels stay in place.
        for (const std::vector<ChunkId>& input : { numbered, std::vector<ChunkId>() }) {
            const std::optional<DsfLayout> found = dsfLayoutOf(input, count);
            ASSERT_TRUE(found);
            EXPECT_EQ(found->channelType, typeOfCount[count]);
            EXPECT_TRUE(found->assumed);
            for (int32_t channel = 0; channel < count; ++channel)
                EXPECT_EQ(found->inputChannelOf[static_cast<std::size_t>(channel)], channel);
        }
    }
}

// An empty result is the refusal. Two channels called "MLFT" and "MRGT" are refused although their
// count would fit type 2, so names that match no layout do not fall back on the count. One
// numbered ID among named ones does not either.
TEST(DsfLayout, ChannelsDsfCannotHoldAreRefused)
{
    const struct {
        const char* name;
        std::vector<ChunkId> input;
        // Tells "no channels" from "no IDs": an empty list with a count of 1 to 6 is accepted,
        // with 0 it is refused.
        int32_t channelCount;
    } cases[] = {
        { "seven channels", ids({ "MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  ", "C007" }), 7 },
        { "seven numbered channels", ids({ "C001", "C002", "C003", "C004", "C005", "C006", "C007" }), 7 },
        { "stereo named as the front of a surround", ids({ "MLFT", "MRGT" }), 2 },
        { "a name of no layout", ids({ "SLFT", "SRGT", "XTRA" }), 3 },
        { "a name twice", ids({ "SLFT", "SLFT" }), 2 },
        { "numbered and named mixed", ids({ "C001", "SRGT" }), 2 },
        { "no channels", {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(dsfLayoutOf(c.input, c.channelCount));
    }
}

} // namespace
} // namespace marlune
