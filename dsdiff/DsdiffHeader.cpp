/*
 * Builds in memory the bytes that begin a DSDIFF file, from the form header to the compression
 * chunk. outputChannelIds() settles how the channels are named, and formHeaderImage() takes that
 * list and appends chunk after chunk, each behind the ID and size that appendChunkHeader() writes.
 * Nothing here touches a file, so each size but the form's has to be known before its chunk's data
 * is appended.
 */
#include "dsdiff/DsdiffHeader.h"

#include "dsdiff/BigEndian.h"
#include "format/DsdFormat.h"

#include <algorithm>
#include <cstdio>

namespace marlune {

// `channel` counts from 0 and must lie below channelCount, as the tables are indexed without a
// check.
std::string channelId(int32_t channelCount, int32_t channel)
{
    static const char* const stereo[] = { "SLFT", "SRGT" };
    static const char* const fiveChannels[] = { "MLFT", "MRGT", "C   ", "LS  ", "RS  " };
    static const char* const sixChannels[] = { "MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  " };
    switch (channelCount) {
    case 2:
        return stereo[channel];
    case 5:
        return fiveChannels[channel];
    case 6:
        return sixChannels[channel];
    default: {
        // "C001", "C002", ...; only four characters fit an ID.
        char text[16];
        std::snprintf(text, sizeof text, "C%03d", channel + 1);
        return std::string(text, 4);
    }
    }
}

std::vector<ChunkId> outputChannelIds(int32_t channelCount, std::span<const ChunkId> inputIds)
{
    std::vector<ChunkId> ids;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        const std::string id = channelId(channelCount, channel);
        ids.push_back({ id[0], id[1], id[2], id[3] });
    }
    // Sorted copies are compared, so order is ignored but a repeated ID is not. An input with
    // "SRGT", "SLFT" matches the stereo table and keeps its order; an empty list differs in size
    // and leaves the table's IDs.
    if (inputIds.size() == ids.size()) {
        std::vector<ChunkId> sortedInput(inputIds.begin(), inputIds.end());
        std::vector<ChunkId> sortedTable = ids;
        std::sort(sortedInput.begin(), sortedInput.end());
        std::sort(sortedTable.begin(), sortedTable.end());
        if (sortedInput == sortedTable)
            ids.assign(inputIds.begin(), inputIds.end());
    }
    return ids;
}

void appendChunkHeader(std::string& image, const char* chunkId, uint64_t size)
{
    image.append(chunkId, 4);
    bigEndian::append(image, 8, size);
}

std::string formHeaderImage(std::span<const ChunkId> channelIds, int32_t fsMultiple, const char* compressionType,
    std::string_view compressionName)
{
    const uint64_t channelIdBytes = chunkIdBytes * channelIds.size();
    // A counted name: its length byte and its characters, padded to an even length; the pad byte
    // counts in the chunk's size.
    std::string countedName(1, static_cast<char>(compressionName.size()));
    countedName += compressionName;
    if (countedName.size() % 2 != 0)
        countedName.push_back('\0');
    // "DST Encoded" has 11 characters, 12 bytes with its length byte, so it needs no pad and
    // cmprSize is 16. With two channels "PROP" then holds 4 + 16 + 14 + 8 + 12 + 16 = 70 bytes.
    const uint64_t cmprSize = 4 + countedName.size();

    std::string image;
    appendChunkHeader(image, "FRM8", 0); // size patched at the end
    image += "DSD ";
    appendChunkHeader(image, "FVER", 4);
    // The length is given because the literal holds zero bytes: without it the string would end
    // after two.
    image += std::string("\x01\x04\x00\x00", 4); // version 1.4.0.0
    // "PROP" holds its type, "FS  " (16 bytes), "CHNL" (14 + 4n) and "CMPR" (12 + its size).
    appendChunkHeader(image, "PROP", 4 + 16 + 14 + channelIdBytes + 12 + cmprSize);
    image += "SND ";
    appendChunkHeader(image, "FS  ", 4);
    bigEndian::append(image, 4, static_cast<uint32_t>(sampleRateOf(fsMultiple)));
    appendChunkHeader(image, "CHNL", 2 + channelIdBytes);
    bigEndian::append(image, 2, static_cast<uint8_t>(channelIds.size()));
    for (const ChunkId& id : channelIds)
        image.append(id.data(), id.size());
    appendChunkHeader(image, "CMPR", cmprSize);
    // Must be exactly four characters, the number cmprSize counts for it.
    image += compressionType;
    image += countedName;
    return image;
}

} // namespace marlune
