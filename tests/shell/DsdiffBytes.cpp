/*
 * Builds DSDIFF test data as strings, from the inside out: numbers become big-endian bytes,
 * chunk() wraps them with an ID and size, and properties() and form() nest the results up to the
 * complete header of dstFile().
 */
#include "DsdiffBytes.h"

namespace marlune::test {

std::string bigEndian(int width, uint64_t value)
{
    std::string bytes;
    // bigEndian(2, 75) gives 00 4B. Shifting a 64-bit value by 64 or more is undefined, hence the
    // test.
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes += static_cast<char>(shift < 64 ? (value >> shift) & 0xFF : 0); // wider than 8 bytes: zeros first
    return bytes;
}

std::string chunkHeader(std::string_view id, uint64_t size)
{
    return std::string(id) + bigEndian(8, size);
}

std::string chunk(std::string_view id, std::string_view data)
{
    // The size leaves out the pad byte: three bytes of data are announced as 3 but take up four.
    std::string bytes = chunkHeader(id, data.size()) + std::string(data);
    if (data.size() % 2 == 1)
        bytes += '\0';
    return bytes;
}

std::string form(std::string_view body, std::string_view formType)
{
    return chunkHeader("FRM8", formType.size() + body.size()) + std::string(formType) + std::string(body);
}

std::string properties(std::string_view body)
{
    return chunk("PROP", "SND " + std::string(body));
}

std::string versionChunk()
{
    return chunk("FVER", bigEndian(4, 0x01050000));
}

std::string sampleRateChunk(uint32_t sampleRate)
{
    return chunk("FS  ", bigEndian(4, sampleRate));
}

std::string channelsChunk(std::initializer_list<std::string_view> channelIds)
{
    std::string data = bigEndian(2, channelIds.size());
    for (std::string_view id : channelIds)
        data += id;
    return chunk("CHNL", data);
}

std::string compressionChunk(std::string_view type, std::string_view name)
{
    std::string data = std::string(type) + static_cast<char>(name.size()) + std::string(name);
    // This pad belongs to the data and is counted in the size. "DST Encoded" has 11 characters, 12
    // with its count byte, so it needs none.
    if (name.size() % 2 == 0)
        data += '\0';
    return chunk("CMPR", data);
}

std::string dstSoundChunk()
{
    return chunk("DST ", chunk("FRTE", bigEndian(4, 0) + bigEndian(2, 75)));
}

std::string stereoDstProperties(uint32_t sampleRate)
{
    return sampleRateChunk(sampleRate) + channelsChunk({ "SLFT", "SRGT" }) + compressionChunk("DST ", "DST Encoded");
}

std::string dstFile()
{
    return form(versionChunk() + properties(stereoDstProperties()) + dstSoundChunk());
}

} // namespace marlune::test
