#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Builds DSDIFF files in memory, chunk by chunk, so that tests can lay out exactly the bytes
// they need, well-formed or broken. Every number is big-endian.
namespace marlune::testkit {

// `width` bytes of `value`, most significant first; wider than 8 bytes: zeros first.
std::string bigEndianBytes(int width, uint64_t value);

// A chunk header alone: the ID and the 8-byte size, which need not match what follows.
std::string chunkHeader(std::string_view id, uint64_t size);

// A chunk: the ID, the 8-byte size of `data`, the data, and a pad byte when the size is odd.
std::string chunk(std::string_view id, std::string_view data);

// A container chunk ("FRM8" "DSD ", "PROP" "SND "): the type comes first in the data.
std::string container(std::string_view id, std::string_view type, std::string_view body);
// "FRM8" of type `formType` and "PROP" of type "SND ", holding `body`.
std::string form(std::string_view body, std::string_view formType = "DSD ");
std::string properties(std::string_view body);

std::string versionChunk(); // "FVER", version 1.5.0.0
std::string fsChunk(uint32_t sampleRate);
// "CHNL" with these channel IDs, or with `channelCount` IDs from the usual ones in turn.
std::string chnlChunk(std::initializer_list<std::string_view> channelIds);
std::string chnlChunk(int channelCount);
// "CMPR": the compression type, then the name as count byte, text and a pad byte for an even count.
std::string cmprChunk(std::string_view type, std::string_view name);
std::string frteChunk(uint32_t frameCount, uint16_t frameRate = 75);
// "DST " sound data holding only "FRTE" with no frame count.
std::string dstSoundChunk();

// The usual properties of a DST file: the rate, stereo "SLFT" "SRGT", "DST " compression.
std::string stereoDstProperties(uint32_t sampleRate = 2822400);
// A complete, well-formed DST DSDIFF header with no frames.
std::string dstFile();

// Metadata chunks. "DIAR" and "DITI" (inside "DIIN") hold a 4-byte count and the text.
std::string countedTextChunk(std::string_view id, std::string_view text);
// "COMT" with comments of these types (0 general, 1 channel, 2 sound source, 3 file history).
struct Comment {
    uint16_t type = 0;
    std::string text;
};
std::string comtChunk(const std::vector<Comment>& comments);
// An ID3v2.3 tag with a title and an artist frame in Latin-1, laid out by hand.
std::string id3v23Tag(std::string_view title, std::string_view artist);

// A plain frame: the header byte 0x00 followed by the DSD bytes.
std::string plainFrame(std::string_view dsdBytes);

// A DST-coded DSDIFF file of the usual layout.
struct DstFile {
    uint32_t sampleRate = 2822400;
    int channelCount = 2;
    std::vector<std::string> channelIds; // what "CHNL" names them; empty: chnlChunk(channelCount)
    uint32_t announcedFrames = 0; // what "FRTE" says; 0 means not announced
    std::vector<std::string> frames; // payloads of the "DSTF" chunks
    bool checkChunks = false;        // a "DSTC" chunk behind every frame
    std::string extraProperties;     // chunks added at the end of "PROP"
    std::string beforeProp;          // chunks between "FVER" and "PROP"
    std::string afterSound;          // chunks behind the "DST " sound chunk

    std::string bytes() const;
};

// DSD bytes of a frame that differ from frame to frame, channel to channel and byte to byte.
std::string patternBytes(std::size_t count, int seed);

// A DSD64 stereo DST file of two plain frames (patterns seed and seed + 1), announced: a good file
// that converts at once.
std::string twoPlainFrameFile(int seed);

} // namespace marlune::testkit
