#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builds DSDIFF files in memory, chunk by chunk, so that tests can lay out exactly the bytes
// they need, well-formed or broken.
namespace marlune::testkit {

// `width` bytes of `value`, most significant first.
std::string bigEndianBytes(int width, uint64_t value);

// A chunk: the ID, the 8-byte size of `data`, the data, and a pad byte when the size is odd.
std::string chunk(std::string_view id, std::string_view data);

// A container chunk ("FRM8" "DSD ", "PROP" "SND "): the type comes first in the data.
std::string container(std::string_view id, std::string_view type, std::string_view body);

std::string fsChunk(uint32_t sampleRate);
std::string chnlChunk(int channelCount);
// "CMPR" with a compression type and a counted name.
std::string cmprChunk(std::string_view type, std::string_view name);
std::string frteChunk(uint32_t frameCount, uint16_t frameRate = 75);

// A plain frame: the header byte 0x00 followed by the DSD bytes.
std::string plainFrame(std::string_view dsdBytes);

// A DST-coded DSDIFF file of the usual layout.
struct DstFile {
    uint32_t sampleRate = 2822400;
    int channelCount = 2;
    uint32_t announcedFrames = 0; // what "FRTE" says; 0 means not announced
    std::vector<std::string> frames; // payloads of the "DSTF" chunks
    bool checkChunks = false;        // a "DSTC" chunk behind every frame
    std::string extraProperties;     // chunks added at the end of "PROP"
    std::string beforeProp;          // chunks between "FVER" and "PROP"

    std::string bytes() const;
};

// DSD bytes of a frame that differ from frame to frame, channel to channel and byte to byte.
std::string patternBytes(std::size_t count, int seed);

} // namespace marlune::testkit
