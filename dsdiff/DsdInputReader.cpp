#include "dsdiff/DsdInputReader.h"

#include "common/FatalError.h"
#include "dsdiff/BigEndian.h"
#include "dsdiff/DsdiffHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace marlune {

namespace {

constexpr uint64_t chunkHeaderBytes = 12;
constexpr int32_t samplesPerFrameAndFsMultiple = 588;

struct Chunk {
    char id[4]{};
    uint64_t dataStart = 0;
    uint64_t size = 0;

    bool is(const char* chunkId) const { return std::memcmp(id, chunkId, 4) == 0; }
    uint64_t end() const { return dataStart + size + (size & 1); } // the pad byte included
};

// What the header walk found.
struct Header {
    bool haveRate = false;
    bool haveChannels = false;
    uint32_t sampleRate = 0;
    uint32_t channelCount = 0;
    std::string compressionType = "DSD "; // a file without "CMPR" is taken as plain DSD
    bool haveDstChunk = false;
    bool haveSoundData = false;
    uint64_t soundStart = 0;
    uint64_t soundSize = 0;
};

class HeaderWalk {
public:
    HeaderWalk(std::FILE* file, uint64_t fileSize, const std::string& name) : file_(file), fileSize_(fileSize), name_(name) {}

    Header read()
    {
        unsigned char form[16];
        if (!readAt(0, form, sizeof form) || std::memcmp(form, "FRM8", 4) != 0 || std::memcmp(form + 12, "DSD ", 4) != 0)
            throw FatalError("ERROR: " + name_ + " is not a DSDIFF file!\n");
        const uint64_t formSize = bigEndian::read(form + 4, 8);
        // An unfinished file has a form size of 0.
        if (formSize < 4 || formSize > fileSize_ - chunkHeaderBytes)
            throw FatalError("ERROR: " + name_ + " is cut short or unfinished: its FRM8 chunk does not fit the file!\n");

        Header header;
        const uint64_t formEnd = chunkHeaderBytes + formSize;
        for (uint64_t position = 16; position + chunkHeaderBytes <= formEnd;) {
            const Chunk chunk = chunkAt(position, formEnd);
            if (chunk.is("PROP"))
                readProperties(chunk, header);
            else if (chunk.is("DSD ")) {
                header.haveSoundData = true;
                header.soundStart = chunk.dataStart;
                header.soundSize = chunk.size;
            } else if (chunk.is("DST "))
                header.haveDstChunk = true;
            position = chunk.end();
        }
        return header;
    }

private:
    bool readAt(uint64_t offset, void* bytes, std::size_t count)
    {
        return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(bytes, 1, count, file_) == count;
    }

    // The chunk at `position`, which must end by `end` (its pad byte may be missing at the end).
    Chunk chunkAt(uint64_t position, uint64_t end)
    {
        unsigned char bytes[chunkHeaderBytes];
        Chunk chunk;
        if (!readAt(position, bytes, sizeof bytes))
            cutShort("a chunk header");
        std::memcpy(chunk.id, bytes, 4);
        chunk.dataStart = position + chunkHeaderBytes;
        chunk.size = bigEndian::read(bytes + 4, 8);
        if (chunk.size > end - chunk.dataStart)
            cutShort("its " + std::string(chunk.id, 4) + " chunk");
        return chunk;
    }

    void readProperties(const Chunk& prop, Header& header)
    {
        unsigned char type[4];
        if (prop.size < 4 || !readAt(prop.dataStart, type, 4) || std::memcmp(type, "SND ", 4) != 0)
            return; // some other property chunk
        const uint64_t end = prop.dataStart + prop.size;
        for (uint64_t position = prop.dataStart + 4; position + chunkHeaderBytes <= end;) {
            const Chunk chunk = chunkAt(position, end);
            unsigned char value[4];
            if (chunk.is("FS  ") && chunk.size >= 4 && readAt(chunk.dataStart, value, 4)) {
                header.haveRate = true;
                header.sampleRate = static_cast<uint32_t>(bigEndian::read(value, 4));
            } else if (chunk.is("CHNL") && chunk.size >= 2 && readAt(chunk.dataStart, value, 2)) {
                header.haveChannels = true;
                header.channelCount = static_cast<uint32_t>(bigEndian::read(value, 2));
            } else if (chunk.is("CMPR") && chunk.size >= 4 && readAt(chunk.dataStart, value, 4)) {
                header.compressionType.assign(reinterpret_cast<const char*>(value), 4);
            }
            position = chunk.end();
        }
    }

    [[noreturn]] void cutShort(const std::string& what)
    {
        throw FatalError("ERROR: " + name_ + " is cut short: " + what + " runs past the end of the file!\n");
    }

    std::FILE* file_;
    uint64_t fileSize_;
    const std::string& name_;
};

int32_t fsMultipleOf(uint32_t sampleRate)
{
    const uint32_t multiple = sampleRate / 44100;
    return sampleRate % 44100 == 0 && sampleRateOf(static_cast<int32_t>(multiple)) != 0 ? static_cast<int32_t>(multiple) : 0;
}

} // namespace

void DsdInputReader::openInput(const std::string& inputName)
{
    inputName_ = inputName;
    inputStream_.reset(std::fopen(inputName.c_str(), "rb"));
    struct stat status {};
    if (inputStream_ && fstat(fileno(inputStream_.get()), &status) == 0 && S_ISDIR(status.st_mode))
        errno = EISDIR;
    if (!inputStream_ || S_ISDIR(status.st_mode)) {
        const std::string reason = std::strerror(errno);
        inputStream_.reset();
        throw FatalError("ERROR: Cannot open the input file " + inputName + " (" + reason + ")!\n");
    }
    const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
    if (fileSize < 16)
        throw FatalError("ERROR: " + inputName + " is not a DSDIFF file!\n");

    const Header header = HeaderWalk(inputStream_.get(), fileSize, inputName).read();
    if (!header.haveRate || !header.haveChannels)
        throw FatalError("ERROR: " + inputName + " is not a DSDIFF file: it has no sample rate or channel count!\n");
    if (header.compressionType != "DSD " || (header.haveDstChunk && !header.haveSoundData))
        throw FatalError("ERROR: " + inputName + " is compressed (\"" + header.compressionType
            + "\"): only plain DSD can be encoded!\n");
    fsMultiple = fsMultipleOf(header.sampleRate);
    if (fsMultiple == 0)
        throw FatalError("ERROR: Unsupported sample rate (" + std::to_string(header.sampleRate)
            + " Hz): only 64, 128 and 256 times 44100 Hz can be encoded!\n");
    if (header.channelCount < 1 || header.channelCount > static_cast<uint32_t>(maxChannelCount))
        throw FatalError("ERROR: Unsupported number of channels (" + std::to_string(header.channelCount)
            + "): 1 to " + std::to_string(maxChannelCount) + " can be encoded!\n");
    channelCount = static_cast<int32_t>(header.channelCount);
    if (!header.haveSoundData)
        throw FatalError("ERROR: " + inputName + " holds no DSD sound data!\n");
    if (header.soundSize % static_cast<uint64_t>(channelCount) != 0)
        throw FatalError("ERROR: " + inputName + " is damaged: its sound data does not hold whole samples of every channel!\n");
    soundDataSize = header.soundSize;
    soundDataLeft_ = soundDataSize;
    fseeko(inputStream_.get(), static_cast<off_t>(header.soundStart), SEEK_SET);
}

std::size_t DsdInputReader::frameByteCount() const
{
    return static_cast<std::size_t>(fsMultiple) * samplesPerFrameAndFsMultiple / 8 * static_cast<std::size_t>(channelCount);
}

uint64_t DsdInputReader::frameCount() const
{
    return (soundDataSize + frameByteCount() - 1) / frameByteCount();
}

std::size_t DsdInputReader::readFrame(std::span<uint8_t> frame)
{
    const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(soundDataLeft_, frame.size()));
    if (count == 0)
        return 0;
    if (std::fread(frame.data(), 1, count, inputStream_.get()) != count)
        throw FatalError("ERROR: " + inputName_ + " is cut short: its sound data ends early!\n");
    std::fill(frame.begin() + static_cast<std::ptrdiff_t>(count), frame.end(), silencePattern);
    soundDataLeft_ -= count;
    return count;
}

} // namespace marlune
