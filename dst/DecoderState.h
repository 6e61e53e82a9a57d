#pragma once

#include "dst/ArithmeticDecoder.h"
#include "dst/Array2D.h"
#include "dst/BlockFir.h"
#include "dst/HugePageAllocator.h"
#include "dst/OutcomeTable.h"
#include "dst/TableSet.h"
#include "format/DsdFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace marlune {

// Capacity of frameBuffer, and the least capacity of outputBuffer, in bytes.
inline constexpr std::size_t frameBufferSize = 1'204'224;

// How the filters (or the probability tables) divide each channel's samples of a frame into
// segments, and which table each segment uses. Rows hold maxFilterSegments or maxPtableSegments
// entries; only the first segmentCount of a row belong to the current frame.
struct Segmentation {
    int32_t resolution = 1;              // unit of segment lengths, in bytes of one channel (8 samples)
    Array2D<int32_t> segmentLength;      // [channel][segment], in units of resolution; the last is 0
    std::vector<int32_t> segmentCount;   // [channel], 1 or more
    Array2D<int32_t> tableNumber;        // [channel][segment]: the table the segment uses
    Array2D<int32_t> tableOfSample;      // [channel][frameLength]: the table of every sample
};

// The side information of the current frame and the frame geometry.
struct FrameHeader {
    int32_t frameNumber = 0;             // 0-based, named in the "in frame %d" messages
    int8_t channelCount = 0;
    int32_t filterCount = 0;
    int32_t ptableCount = 0;
    std::vector<int32_t> predictionOrder; // [filter], 1..128
    std::vector<int32_t> ptableLength;    // [table], 1..64
    Array2D<int32_t> filterCoefficients;  // [filter][128], -256..255
    int32_t dstCoded = 0;
    int32_t frameByteCount = 0;
    int32_t frameBitCount = 0;
    std::vector<int32_t> halfProbability;       // [channel]: first samples coded with probability 1/2
    std::vector<int32_t> halfProbabilityLength; // [channel]: how many first samples
    Segmentation filterSegmentation;
    Segmentation ptableSegmentation;
    int32_t sameSegmentation = 0;
    int32_t sameMapping = 0;
    int32_t allChannelsSameFilterSegmentation = 0;
    int32_t allChannelsSameFilterMapping = 0;
    int32_t allChannelsSamePtableSegmentation = 0;
    int32_t allChannelsSamePtableMapping = 0;
    int32_t maxFilterCount = 0;          // 2 × channelCount
    int32_t maxPtableCount = 0;          // 2 × channelCount
    int32_t bytesPerChannel = 0;         // fsMultiple × 588 / 8
    int32_t bitsPerFrame = 0;            // channelCount × frameLength
    int32_t frameLength = 0;             // samples of one channel in a frame
};

// How DST-coded frames are rebuilt. Both give the same bytes.
enum class Reconstruction {
    fast,      // packed history, tabled filters, code read straight from the frame
    reference, // the plain form: every intermediate kept per sample, the code spread one bit per byte
};

// All state of one decoder. Several may exist at once (tests, worker threads); they share nothing.
// initDecoder sizes every array for one conversion and freeDecoder releases them; decoding a frame
// allocates nothing. Signs of samples are held as +1 (bit 1) and -1 (bit 0).
struct DecoderState {
    Reconstruction reconstruction = Reconstruction::fast; // fixed by initDecoder
    bool wideInstructions = false; // the fast loop's x86-64-v3 build runs here; set by initDecoder
    std::vector<int32_t> statusIndex;    // [channel]: the newest entry of the channel's statusBuffer
    Array2D<int32_t> statusBuffer;       // [channel][128]: the last 128 samples, circular
    TableSet filterTableSet;
    TableSet ptableTableSet;
    FrameHeader header;
    Array2D<int32_t> ptableEntries;      // [table][64], 1..128
    int32_t codeFirstBit = 0;            // position in the frame of the code's first bit
    int32_t codeBitCount = 0;            // bits of the arithmetic code; 0 or less: no code

    // The reference reconstruction's work arrays (empty with the fast one).
    Array2D<int8_t> outputBits;          // [channel][frameLength]: decoded samples, +1 or -1
    Array2D<uint8_t> residualBits;       // [channel][frameLength]: the arithmetic decoder's bits
    Array2D<int32_t> predictionValue;    // [channel][frameLength]: the filter's predictions
    // The frame's arithmetic code, one bit per byte, room for a code filling all of frameBuffer.
    std::vector<uint8_t> codeBits;
    ArithmeticDecoder arithmeticDecoder;

    // The fast reconstruction's work (empty with the reference one).
    HugePageVector<BlockFir> filterTables;      // [filter]: tabled per frame
    std::vector<OutcomeTable> outcomeTables;    // [table]: built per frame; 20 KiB each
    OutcomeTable halfProbabilityOutcomes;    // probability one half, whatever the prediction
    std::vector<int32_t> runStarts;      // samples where any channel changes filter, table or half

    // The DSD bytes a DST-coded frame decoded to, in outputBuffer's layout. The fast
    // reconstruction builds them here and copies them to outputBuffer once the end check has
    // passed; after a failed check both reconstructions leave them here (damagedFrame()).
    std::vector<uint8_t> decodedFrame;

    // The payload of the current "DSTF" chunk; the input reader fills its start.
    std::vector<uint8_t> frameBuffer = std::vector<uint8_t>(frameBufferSize);
    // One decoded frame of DSD bytes, interleaved by channel: byte k of channel c at
    // k × channelCount + c, the earliest sample in the most significant bit. Zero until the first
    // frame. initDecoder enlarges it when one frame needs more than frameBufferSize bytes.
    std::vector<uint8_t> outputBuffer = std::vector<uint8_t>(frameBufferSize);
};

// Sizes every array of `state` from the geometry in state.header.
void allocateDecoderBuffers(DecoderState& state);

// Releases what allocateDecoderBuffers sized.
void releaseDecoderBuffers(DecoderState& state);

} // namespace marlune
