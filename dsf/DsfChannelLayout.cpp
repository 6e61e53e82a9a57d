/*
 * Turns the channel IDs of a DSDIFF input into a DSF channel type and a reordering of the
 * channels. dsfLayoutOf() first decides whether the IDs say where the channels stand: if so, they
 * must match a row of the fixed table, else the type follows from the channel count alone.
 * dsfChannelTypeName() reads the same table, so a type and its description stay together.
 */
#include "dsf/DsfChannelLayout.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace marlune {

namespace {

struct NamedLayout {
    uint32_t channelType;
    std::string_view name;
    std::vector<std::string_view> ids; // in DSF's channel order
};

const std::array<NamedLayout, 7>& namedLayouts()
{
    static const std::array<NamedLayout, 7> layouts = { {
        { 1, "mono", { "C   " } },
        { 2, "stereo (L R)", { "SLFT", "SRGT" } },
        { 3, "3 channels (L R C)", { "MLFT", "MRGT", "C   " } },
        { 4, "4 channels (L R BL BR)", { "MLFT", "MRGT", "LS  ", "RS  " } },
        { 5, "4 channels (L R C LFE)", { "MLFT", "MRGT", "C   ", "LFE " } },
        { 6, "5 channels (L R C BL BR)", { "MLFT", "MRGT", "C   ", "LS  ", "RS  " } },
        { 7, "5.1 channels (L R C LFE BL BR)", { "MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  " } },
    } };
    return layouts;
}

// "C000", "C001", ...: channels by number, not by place.
bool isNumbered(const ChunkId& id)
{
    // Mono's "C   " also begins with C, but its spaces are not digits, so it counts as a named
    // place.
    return id[0] == 'C' && std::all_of(id.begin() + 1, id.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The layout whose IDs are exactly `ids`, in any order, with where each of its channels stands.
std::optional<DsfLayout> namedLayoutOf(std::span<const ChunkId> ids)
{
    for (const NamedLayout& layout : namedLayouts()) {
        if (layout.ids.size() != ids.size())
            continue;
        DsfLayout found { layout.channelType, {}, false };
        // "MRGT" "MLFT" "C   " gives type 3 with inputChannelOf { 1, 0, 2 }. An ID missing from
        // the input leaves the list short, which the size check below rejects. A repeated ID is
        // rejected the same way: the counts are equal, so some other name goes unfound.
        for (const std::string_view name : layout.ids) {
            const auto at = std::find_if(ids.begin(), ids.end(), [&](const ChunkId& id) { return isChunkId(id, name); });
            if (at == ids.end())
                break;
            found.inputChannelOf.push_back(static_cast<int32_t>(at - ids.begin()));
        }
        if (found.inputChannelOf.size() == ids.size())
            return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<DsfLayout> dsfLayoutOf(std::span<const ChunkId> channelIds, int32_t channelCount)
{
    // Indexed by channel count. Type 5 does not appear because it is a second layout of 4
    // channels; entry 0 only fills its place.
    constexpr std::array<uint32_t, 7> typeOfCount = { 0, 1, 2, 3, 4, 6, 7 };
    if (channelCount < 1 || channelCount >= static_cast<int32_t>(typeOfCount.size()))
        return std::nullopt;
    // One named ID among numbered ones is enough to require a match in the table. A list whose
    // length differs from channelCount, such as an empty one, is ignored.
    if (static_cast<int32_t>(channelIds.size()) == channelCount && !std::all_of(channelIds.begin(), channelIds.end(), isNumbered))
        return namedLayoutOf(channelIds);
    DsfLayout assumed { typeOfCount[static_cast<std::size_t>(channelCount)], {}, true };
    for (int32_t channel = 0; channel < channelCount; ++channel)
        assumed.inputChannelOf.push_back(channel);
    return assumed;
}

std::string_view dsfChannelTypeName(uint32_t channelType)
{
    for (const NamedLayout& layout : namedLayouts())
        if (layout.channelType == channelType)
            return layout.name;
    return "unknown";
}

} // namespace marlune
