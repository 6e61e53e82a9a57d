/*
 * Turns a coded frame's bytes into editable fields plus code bits, and such fields back into
 * bytes. Reading copies the frame into a cached decoder's buffer, lets unpackFrame fill that
 * decoder's state, then copies the fields out of the state and the code bits out of the caller's
 * bytes. The decoder state is shared by successive reads at one geometry, so the description has
 * to be built before the next read. Writing needs no decoder and depends only on the parts passed
 * in.
 */
#include "fuzz/common/FrameParts.h"

#include "common/FatalError.h"
#include "dst/BitReader.h"
#include "dst/Decoder.h"
#include "dst/FrameUnpacking.h"
#include "encoder/BitWriter.h"
#include "encoder/SideInformationWriter.h"

#include <algorithm>
#include <string_view>

namespace marlune::fuzz {

namespace {

// The segment lengths of the coded channels (one with allChannelsSame), the last segment left out
// as the format leaves it out.
SegmentationDescription describeSegmentation(const Segmentation& segmentation, int32_t allChannelsSame,
    int32_t channelCount)
{
    SegmentationDescription description { allChannelsSame == 1, segmentation.resolution, {} };
    const int32_t codedChannels = allChannelsSame == 1 ? 1 : channelCount;
    for (int32_t channel = 0; channel < codedChannels; ++channel) {
        const auto lengths = segmentation.segmentLength.row(channel);
        // Three segments give two lengths here, and a channel with a single segment gives an empty
        // list.
        description.segmentLengths.emplace_back(lengths.begin(), lengths.begin() + segmentation.segmentCount[channel] - 1);
    }
    return description;
}

// Unlike the segment lengths, the table numbers include the last segment's, so a channel with
// three segments has two lengths but three table numbers, such as 0, 1, 0.
MappingDescription describeMapping(const Segmentation& segmentation, int32_t allChannelsSame, int32_t channelCount)
{
    MappingDescription description { allChannelsSame == 1, {} };
    const int32_t codedChannels = allChannelsSame == 1 ? 1 : channelCount;
    for (int32_t channel = 0; channel < codedChannels; ++channel) {
        const auto tables = segmentation.tableNumber.row(channel);
        description.tableNumbers.emplace_back(tables.begin(), tables.begin() + segmentation.segmentCount[channel]);
    }
    return description;
}

TableCoding describeCoding(const TableSet& tableSet, int32_t table)
{
    const int32_t method = tableSet.codingMethod[table];
    // The range check comes before riceParameter, which takes the method as an index; a method
    // outside the range yields a default TableCoding.
    if (method < 0 || method >= predictorCount)
        return {};
    return { method, tableSet.riceParameter(table, method) };
}

FrameDescription describeFrame(const DecoderState& state, int32_t fsMultiple)
{
    const FrameHeader& header = state.header;
    const int32_t channelCount = header.channelCount;
    FrameDescription frame;
    frame.fsMultiple = fsMultiple;
    frame.channelCount = channelCount;
    frame.sameSegmentation = header.sameSegmentation == 1;
    frame.filterSegmentation = describeSegmentation(header.filterSegmentation,
        header.allChannelsSameFilterSegmentation, channelCount);
    // With sameSegmentation set, ptableSegmentation keeps its default value and the flag alone
    // carries the meaning. The mapping below follows the same pattern.
    if (!frame.sameSegmentation)
        frame.ptableSegmentation = describeSegmentation(header.ptableSegmentation,
            header.allChannelsSamePtableSegmentation, channelCount);
    frame.sameMapping = header.sameMapping == 1;
    frame.filterMapping = describeMapping(header.filterSegmentation, header.allChannelsSameFilterMapping, channelCount);
    // The segment counts come from the header's ptable segmentation, even when the description's
    // own ptableSegmentation was left at its default.
    if (!frame.sameMapping)
        frame.ptableMapping = describeMapping(header.ptableSegmentation, header.allChannelsSamePtableMapping,
            channelCount);
    frame.halfProbability.assign(header.halfProbability.begin(), header.halfProbability.begin() + channelCount);
    for (int32_t filter = 0; filter < header.filterCount; ++filter) {
        const auto coefficients = header.filterCoefficients.row(filter);
        // A row can be longer than its filter, so predictionOrder bounds the copy; ptableLength
        // does the same for the tables below.
        frame.filters.push_back({ { coefficients.begin(), coefficients.begin() + header.predictionOrder[filter] },
            describeCoding(state.filterTableSet, filter) });
    }
    for (int32_t table = 0; table < header.ptableCount; ++table) {
        const auto entries = state.ptableEntries.row(table);
        frame.ptables.push_back({ { entries.begin(), entries.begin() + header.ptableLength[table] },
            describeCoding(state.ptableTableSet, table) });
    }
    return frame;
}

} // namespace

DecoderState& FrameReader::decoderFor(int32_t fsMultiple, int32_t channelCount)
{
    // Byte mutation of a file's channel count can ask for any geometry: the decoders of the
    // geometries met so far go when there are too many of them, so that memory stays bounded.
    if (decoders_.size() == maxDecoders && !decoders_.contains({ fsMultiple, channelCount }))
        decoders_.clear();
    // The first use of a geometry inserts a null pointer, which the next lines fill. The returned
    // reference holds until a later call with a new geometry empties a full map.
    auto& decoder = decoders_[{ fsMultiple, channelCount }];
    if (!decoder) {
        decoder = std::make_unique<DecoderState>();
        initDecoder(*decoder, fsMultiple, channelCount);
    }
    return *decoder;
}

std::optional<FrameParts> FrameReader::read(std::span<const uint8_t> frame, int32_t fsMultiple, int32_t channelCount)
{
    DecoderState& state = decoderFor(fsMultiple, channelCount);
    // The size is checked before the copy, which would otherwise run past the decoder's fixed
    // buffer.
    if (frame.empty() || frame.size() > state.frameBuffer.size())
        return std::nullopt;
    std::copy(frame.begin(), frame.end(), state.frameBuffer.begin());
    FrameHeader& header = state.header;
    header.frameByteCount = static_cast<int32_t>(frame.size());
    // unpackFrame takes the frame's length from the header, so both counts are set before it runs;
    // 100 bytes make 800 bits.
    header.frameBitCount = header.frameByteCount * 8;
    try {
        unpackFrame(state);
    } catch (const FatalError& error) {
        // A code whose first bit is 1 is refused after the side information has been read whole.
        if (std::string_view(error.text()).rfind("ERROR: Illegal arithmetic code", 0) != 0)
            return std::nullopt;
    }
    if (header.dstCoded != 1)
        return std::nullopt;

    FrameParts parts { describeFrame(state, fsMultiple), {} };
    // A count of zero or less leaves the code empty and keeps a negative number out of the cast to
    // size_t.
    if (state.codeBitCount > 0) {
        // The code is sized first because spreadBits fills the span it is given, one byte for each
        // bit.
        parts.code.resize(static_cast<std::size_t>(state.codeBitCount));
        BitReader(frame, 0).spreadBits(state.codeFirstBit, parts.code);
    }
    return parts;
}

std::vector<uint8_t> writeFrame(const FrameParts& parts)
{
    // The calls follow the order of the fields in the frame. If flag, side information and code
    // total 151 bits, padding adds one and the result is 19 bytes.
    BitWriter writer;
    writer.writeBits(1, dstCodedBits);
    writeSideInformation(writer, parts.description);
    writer.writeBitSequence(parts.code);
    writer.padToByte();
    return writer.takeBytes();
}

} // namespace marlune::fuzz
