/*
 * Checks the header of a plain DSD file and hands out its sound data in pieces of the caller's
 * frame size. openInput() lets a HeaderWalk collect what the chunks say into a Header, judges
 * those values and leaves the file at the first byte of sound. readFrame() reads on from there and
 * counts down soundDataLeft_, so it needs a successful openInput() before it.
 */
#include "dsdiff/DsdInputReader.h"

#include "common/FatalError.h"
#include "dsdiff/BigEndian.h"
#include "dsdiff/ChunkWalk.h"
#include "format/DsdFormat.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace marlune {

namespace {

// What the header walk found.
struct Header {
    // Kept apart from the values, so that a missing chunk is told from one that stores 0.
    bool haveRate = false;
    bool haveChannels = false;
    uint32_t sampleRate = 0;
    uint32_t channelCount = 0;
    std::vector<ChunkId> channelIds; // empty when "CHNL" is too short to hold them
    std::string compressionType = "DSD "; // a file without "CMPR" is taken as plain DSD
    bool haveDstChunk = false;
    bool haveSoundData = false;
    uint64_t soundStart = 0;
    uint64_t soundSize = 0;
};

// Reads the header of a plain DSD file strictly: every chunk it walks must fit its container and
// the file.
class HeaderWalk {
public:
    HeaderWalk(InputFile& file, const std::string& name) : file_(file), name_(name) {}

    Header read()
    {
        unsigned char form[chunkHeaderBytes + 4];
        if (!file_.readAt(0, form, sizeof form) || !isChunkId(typeAt(form), "FRM8")
            || !isChunkId(typeAt(form + chunkHeaderBytes), "DSD "))
            throw FatalError("ERROR: " + name_ + " is not a DSDIFF file!\n");
        // The size counts the 4-byte form type but not the 12 header bytes, so a file of 1000
        // bytes allows 4 to 988. The subtraction below cannot wrap, since 16 bytes have just been
        // read.
        const uint64_t formSize = parseChunkHeader(std::span(form).first<chunkHeaderBytes>()).size;
        // An unfinished file has a form size of 0.
        if (formSize < 4 || formSize > file_.size() - chunkHeaderBytes)
            throw FatalError("ERROR: " + name_ + " is cut short or unfinished: its FRM8 chunk does not fit the file!\n");

        Header header;
        // Starts behind the form type at byte 16; bytes behind the form's end are not looked at.
        ChunkWalk walk(file_, sizeof form, chunkHeaderBytes + formSize);
        while (const std::optional<ChunkLocation> chunk = walk.next()) {
            checkFits(*chunk);
            if (chunk->header.is("PROP"))
                readProperties(*chunk, header);
            else if (chunk->header.is("DSD ")) {
                // Only the place is noted here, and the walk goes on, so that the chunks behind
                // the sound are checked too. A later "DSD " chunk replaces an earlier one.
                header.haveSoundData = true;
                header.soundStart = chunk->dataStart();
                header.soundSize = chunk->header.size;
            } else if (chunk->header.is("DST "))
                header.haveDstChunk = true;
        }
        return header;
    }

private:
    // Views the bytes in place without copying them, so they must outlive the result.
    static std::span<const char, chunkIdBytes> typeAt(const unsigned char* bytes)
    {
        return std::span<const char, chunkIdBytes>(reinterpret_cast<const char*>(bytes), chunkIdBytes);
    }

    void checkFits(const ChunkLocation& chunk)
    {
        if (!chunk.fits)
            throw FatalError("ERROR: " + name_ + " is cut short: its " + chunk.header.idText()
                + " chunk runs past the end of the file!\n");
    }

    void readProperties(const ChunkLocation& prop, Header& header)
    {
        unsigned char type[4];
        if (prop.header.size < 4 || !file_.readAt(prop.dataStart(), type, 4) || !isChunkId(typeAt(type), "SND "))
            return; // some other property chunk
        // dataEnd() holds only for a chunk that fits, which read() has checked before it calls
        // this.
        ChunkWalk walk(file_, prop.dataStart() + 4, prop.dataEnd());
        while (const std::optional<ChunkLocation> chunk = walk.next()) {
            checkFits(*chunk);
            unsigned char value[4];
            // A chunk too short for its value is passed over as if it were absent; openInput()
            // then reports the missing rate or channel count.
            if (chunk->header.is("FS  ") && chunk->header.size >= 4 && file_.readAt(chunk->dataStart(), value, 4)) {
                header.haveRate = true;
                header.sampleRate = static_cast<uint32_t>(bigEndian::read(value, 4));
            } else if (chunk->header.is("CHNL") && chunk->header.size >= 2 && file_.readAt(chunk->dataStart(), value, 2)) {
                header.haveChannels = true;
                header.channelCount = static_cast<uint32_t>(bigEndian::read(value, 2));
                // The 2-byte count keeps this to 65535 entries at most; whether the count is
                // supported is judged later, in openInput().
                header.channelIds.assign(header.channelCount, ChunkId {});
                const uint64_t idBytes = chunkIdBytes * header.channelCount;
                // This read takes no position: it has to follow the readAt() of the count
                // directly, so that it starts at the first ID. Six channels need 24 bytes of IDs,
                // so a chunk size of at least 26. Where they are missing, the count still stands
                // and only the IDs are dropped.
                if (chunk->header.size - 2 < idBytes || !file_.read(header.channelIds.data(), idBytes))
                    header.channelIds.clear();
            } else if (chunk->header.is("CMPR") && chunk->header.size >= 4 && file_.readAt(chunk->dataStart(), value, 4)) {
                header.compressionType.assign(reinterpret_cast<const char*>(value), 4);
            }
        }
    }

    // Both refer to the caller's objects, which must outlive the walk.
    InputFile& file_;
    const std::string& name_;
};

// The fsMultiple of a sample rate DST frames exist at; 0 for any other rate.
int32_t fsMultipleOf(uint32_t sampleRate)
{
    // 2822400 Hz gives 64 with no remainder; 3072000 Hz leaves a remainder and so gives 0.
    const uint32_t multiple = sampleRate / baseSampleRate;
    return sampleRate % baseSampleRate == 0 && isSupportedFsMultiple(static_cast<int32_t>(multiple))
        ? static_cast<int32_t>(multiple)
        : 0;
}

} // namespace

void DsdInputReader::openInput(const std::string& inputName)
{
    inputName_ = inputName;
    if (const int error = inputFile_.open(inputName); error != 0)
        throw FatalError("ERROR: Cannot open the input file " + inputName + " (" + std::strerror(error) + ")!\n");
    if (inputFile_.size() < chunkHeaderBytes + 4)
        throw FatalError("ERROR: " + inputName + " is not a DSDIFF file!\n");

    const Header header = HeaderWalk(inputFile_, inputName).read();
    if (!header.haveRate || !header.haveChannels)
        throw FatalError("ERROR: " + inputName + " is not a DSDIFF file: it has no sample rate or channel count!\n");
    // A "DST " chunk without a "DSD " one counts as compressed even where "CMPR" is absent or says
    // otherwise. This comes before the check for sound data, which would hide the real reason.
    if (header.compressionType != "DSD " || (header.haveDstChunk && !header.haveSoundData))
        throw FatalError("ERROR: " + inputName + " is compressed (\"" + header.compressionType
            + "\"): only plain DSD can be encoded!\n");
    fsMultiple = fsMultipleOf(header.sampleRate);
    if (fsMultiple == 0)
        throw FatalError("ERROR: Unsupported sample rate (" + std::to_string(header.sampleRate)
            + " Hz): only 64, 128 and 256 times 44100 Hz can be encoded!\n");
    // Compared as unsigned, before the cast. The lower limit also keeps the remainder taken
    // further down from dividing by zero.
    if (header.channelCount < 1 || header.channelCount > static_cast<uint32_t>(maxChannelCount))
        throw FatalError("ERROR: Unsupported number of channels (" + std::to_string(header.channelCount)
            + "): 1 to " + std::to_string(maxChannelCount) + " can be encoded!\n");
    channelCount = static_cast<int32_t>(header.channelCount);
    channelIds = header.channelIds;
    if (!header.haveSoundData)
        throw FatalError("ERROR: " + inputName + " holds no DSD sound data!\n");
    if (header.soundSize % static_cast<uint64_t>(channelCount) != 0)
        throw FatalError("ERROR: " + inputName + " is damaged: its sound data does not hold whole samples of every channel!\n");
    soundDataSize = header.soundSize;
    soundDataLeft_ = soundDataSize;
    // The header walk has moved about in the file, and readFrame() does not seek.
    inputFile_.seekTo(header.soundStart);
}

std::size_t DsdInputReader::frameByteCount() const
{
    return frameBytesOf(fsMultiple, channelCount);
}

uint64_t DsdInputReader::frameCount() const
{
    // Rounds up: with two channels at 64 times 44100 Hz a frame takes 9408 bytes, so 10000 bytes
    // make 2 frames and 0 bytes make none. Only valid after openInput(), which sets the factors of
    // the frame size.
    return (soundDataSize + frameByteCount() - 1) / frameByteCount();
}

std::size_t DsdInputReader::readFrame(std::span<uint8_t> frame)
{
    const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(soundDataLeft_, frame.size()));
    if (count == 0)
        return 0;
    if (!inputFile_.read(frame.data(), count))
        throw FatalError("ERROR: " + inputName_ + " is cut short: its sound data ends early!\n");
    // In the example of 10000 bytes the second frame gets 592 bytes of sound and 8816 of silence.
    // For a full frame the range is empty.
    std::fill(frame.begin() + static_cast<std::ptrdiff_t>(count), frame.end(), silencePattern);
    soundDataLeft_ -= count;
    return count;
}

} // namespace marlune
