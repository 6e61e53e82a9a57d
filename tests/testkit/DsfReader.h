#pragma once

#include <cstdint>
#include <string>

namespace marlune::testkit {

// A DSF file as the tests read it back, with a reader of our own used only here: its header's
// numbers, its sound turned back into DSDIFF's layout, and its tag.
struct DsfFile {
    uint64_t fileSize = 0;     // as the "DSD " chunk says
    uint64_t tagOffset = 0;
    uint32_t formatVersion = 0;
    uint32_t formatId = 0;
    uint32_t channelType = 0;
    uint32_t channelCount = 0;
    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = 0;
    uint64_t sampleCount = 0;  // per channel
    uint32_t blockSize = 0;
    uint64_t dataSize = 0;     // the "data" chunk's size, its header included
    // The samples of every channel, in DSF's channel order, as DSDIFF holds them: a byte per
    // channel in turn, the earliest sample in the most significant bit; the padding dropped.
    std::string dsdiffSound;
    // What lies in the blocks behind the last sample, in every channel: DSF fills it with zeros.
    bool paddingIsZero = true;
    std::string tag; // from tagOffset to the end of the file
};

// Reads `bytes`; throws std::runtime_error for anything that is not a DSF file of this layout.
DsfFile readDsf(const std::string& bytes);

} // namespace marlune::testkit
