/*
 * Builds files as nested strings, from the inside out: the innermost data is finished first, and
 * each wrapper passes it to chunk(), which measures it and writes the size in front. Sizes
 * therefore follow from the content, and a test that wants a false one has to use chunkHeader() or
 * patch the finished bytes. DstFile::bytes() joins the same pieces in file order, with its extra
 * chunks inserted as raw bytes at fixed places.
 */
#include "tests/testkit/DsdiffBuilder.h"

namespace marlune::testkit {

std::string bigEndianBytes(int width, uint64_t value)
{
    std::string bytes;
    // Shifting a 64-bit value by 64 or more is undefined, hence the test: width 10 starts at shift
    // 72 and yields two zero bytes first. A width too small for the value drops its high bytes, so
    // 0x12345 in 2 bytes becomes 23 45.
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>(shift < 64 ? value >> shift : 0));
    return bytes;
}

std::string chunkHeader(std::string_view id, uint64_t size)
{
    return std::string(id) + bigEndianBytes(8, size);
}

std::string chunk(std::string_view id, std::string_view data)
{
    std::string bytes = chunkHeader(id, data.size());
    bytes += data;
    // The pad byte is left out of the size: 3 data bytes give a size of 3 but 16 bytes in all, 12
    // of them header.
    if (data.size() % 2 != 0)
        bytes.push_back('\0');
    return bytes;
}

std::string container(std::string_view id, std::string_view type, std::string_view body)
{
    // The type counts as data, so a 10-byte body gives a size of 14.
    return chunk(id, std::string(type) + std::string(body));
}

std::string form(std::string_view body, std::string_view formType)
{
    return container("FRM8", formType, body);
}

std::string properties(std::string_view body)
{
    return container("PROP", "SND ", body);
}

std::string versionChunk()
{
    return chunk("FVER", bigEndianBytes(4, 0x01050000));
}

std::string fsChunk(uint32_t sampleRate)
{
    return chunk("FS  ", bigEndianBytes(4, sampleRate));
}

std::string chnlChunk(std::initializer_list<std::string_view> channelIds)
{
    std::string data = bigEndianBytes(2, channelIds.size());
    for (std::string_view id : channelIds)
        data += id;
    return chunk("CHNL", data);
}

std::string chnlChunk(int channelCount)
{
    static const char* const ids[] = { "SLFT", "SRGT", "C   ", "LFE ", "LS  ", "RS  " };
    std::string data = bigEndianBytes(2, channelCount);
    for (int channel = 0; channel < channelCount; ++channel)
        data += ids[channel % 6];
    return chunk("CHNL", data);
}

std::string cmprChunk(std::string_view type, std::string_view name)
{
    std::string data(type);
    data.push_back(static_cast<char>(name.size()));
    data += name;
    // This pad keeps count byte plus text even and, unlike the one chunk() adds, is part of the
    // chunk's size. "DST Encoded" has 11 characters, 12 with the count, and needs none.
    if (name.size() % 2 == 0)
        data.push_back('\0');
    return chunk("CMPR", data);
}

std::string frteChunk(uint32_t frameCount, uint16_t frameRate)
{
    return chunk("FRTE", bigEndianBytes(4, frameCount) + bigEndianBytes(2, frameRate));
}

std::string dstSoundChunk()
{
    return chunk("DST ", frteChunk(0));
}

std::string stereoDstProperties(uint32_t sampleRate)
{
    return fsChunk(sampleRate) + chnlChunk({ "SLFT", "SRGT" }) + cmprChunk("DST ", "DST Encoded");
}

std::string dstFile()
{
    return form(versionChunk() + properties(stereoDstProperties()) + dstSoundChunk());
}

std::string countedTextChunk(std::string_view id, std::string_view text)
{
    return chunk(id, bigEndianBytes(4, text.size()) + std::string(text));
}

std::string comtChunk(const std::vector<Comment>& comments)
{
    std::string data = bigEndianBytes(2, comments.size());
    for (const Comment& comment : comments) {
        data += bigEndianBytes(2, 2026) + "\x0c\x10\x0e\x1e"; // 2026-12-16 14:30
        data += bigEndianBytes(2, comment.type) + bigEndianBytes(2, 0) + bigEndianBytes(4, comment.text.size()) + comment.text;
        // The pad evens out each comment inside the chunk; the comment's own text count leaves it
        // out, while the size of "COMT" includes it.
        if (comment.text.size() % 2 != 0)
            data.push_back('\0');
    }
    return chunk("COMT", data);
}

std::string id3v23Tag(std::string_view title, std::string_view artist)
{
    std::string frames;
    // The frame size covers the text and the zero encoding byte before it, but not the two flag
    // bytes. It is a plain 32-bit number, unlike the tag size below.
    for (const auto& [id, text] : { std::pair { "TIT2", title }, std::pair { "TPE1", artist } })
        frames += std::string(id) + bigEndianBytes(4, text.size() + 1) + std::string(2, '\0') + '\0' + std::string(text);
    std::string size; // four 7-bit bytes
    // 200 bytes of frames become 00 00 01 48, as 200 is 1 * 128 + 72.
    for (int shift = 21; shift >= 0; shift -= 7)
        size.push_back(static_cast<char>((frames.size() >> shift) & 0x7F));
    // The explicit length keeps the two zero bytes, at the first of which a plain literal would
    // end.
    return std::string("ID3\x03\x00\x00", 6) + size + frames;
}

std::string plainFrame(std::string_view dsdBytes)
{
    std::string frame(1, '\0');
    frame.append(dsdBytes);
    return frame;
}

std::string twoPlainFrameFile(int seed)
{
    DstFile file;
    file.announcedFrames = 2;
    file.frames = { plainFrame(patternBytes(9408, seed)), plainFrame(patternBytes(9408, seed + 1)) };
    return file.bytes();
}

std::string DstFile::bytes() const
{
    std::string channels = chnlChunk(channelCount);
    // A list of IDs replaces the whole chunk, count included, so channelCount then has no effect.
    if (!channelIds.empty()) {
        std::string data = bigEndianBytes(2, channelIds.size());
        for (const std::string& id : channelIds)
            data += id;
        channels = chunk("CHNL", data);
    }
    const std::string props = fsChunk(sampleRate) + channels + cmprChunk("DST ", "DST Encoded") + extraProperties;
    std::string sound = frteChunk(announcedFrames);
    for (const std::string& frame : frames) {
        sound += chunk("DSTF", frame);
        if (checkChunks)
            sound += chunk("DSTC", bigEndianBytes(4, 0x12345678));
    }
    return form(versionChunk() + beforeProp + properties(props) + chunk("DST ", sound) + afterSound);
}

std::string patternBytes(std::size_t count, int seed)
{
    std::string bytes(count, '\0');
    uint32_t state = 0x9e3779b9u * static_cast<uint32_t>(seed + 1);
    for (char& byte : bytes) {
        // The state wraps modulo 2^32. The top byte is taken because the low bits of such a
        // generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace marlune::testkit
