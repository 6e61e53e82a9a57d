#include "shell/InputFileCheck.h"

#include "format/DsdFormat.h"
#include "shell/FileReaders.h"

#include <limits>
#include <memory>
#include <new>

namespace marlune {

namespace {

// The check goes on: no fault found in the chunk just read.
constexpr int noFault = 0;

constexpr uint64_t typeIdSize = 4; // the form type, the property type

// The window takes two of the rates the converter handles, and the channel counts of files in use.
constexpr uint32_t sampleRate64 = sampleRateOf(64);
constexpr uint32_t sampleRate128 = sampleRateOf(128);

bool readId(CFile& file, ChunkId& id)
{
    return file.Read(id.data(), chunkIdBytes) == chunkIdBytes;
}

bool is(const ChunkId& id, std::string_view name)
{
    return isChunkId(id, name);
}

bool isChannelId(const ChunkId& id)
{
    for (const std::string_view name : { "SLFT", "SRGT", "MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  " })
        if (is(id, name))
            return true;
    return false;
}

// A chunk's ID and size; false when the file ends first.
bool readChunk(CFile& file, ChunkHeader& header)
{
    unsigned char bytes[chunkHeaderBytes];
    if (readChunkHeader(file, bytes) != chunkHeaderBytes)
        return false;
    header = parseChunkHeader(bytes);
    return true;
}

// Moves forward by `count` bytes. False when the file object refuses the move; a count that no
// file position can hold is refused too.
bool moveForward(CFile& file, uint64_t count)
{
    if (count > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return false;
    try {
        file.Seek(static_cast<int64_t>(count), CFile::current);
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

// Data of odd size is followed by one pad byte, not counted in the chunk's size. Subtracts the
// size and the pad byte from `bytesLeft`; the counters are unsigned and wrap around when a chunk
// claims more than is left: the walk then goes on until a read comes up short.
int passChunkEnd(CFile& file, uint64_t size, uint64_t& bytesLeft)
{
    bytesLeft -= size;
    if (size % 2 == 1) {
        if (!moveForward(file, 1))
            return checkBadStructure;
        bytesLeft -= 1;
    }
    return noFault;
}

int checkSampleRate(CFile& file)
{
    uint32_t sampleRate = 0;
    if (!readUInt32BE(file, sampleRate))
        return checkShortRead;
    return sampleRate == sampleRate64 || sampleRate == sampleRate128 ? noFault : checkBadSampleRate;
}

int checkChannels(CFile& file, uint64_t size)
{
    uint16_t channelCount = 0;
    if (!readUInt16BE(file, channelCount))
        return checkShortRead;
    if (channelCount > maxChannelCount)
        return checkBadStructure;
    for (uint16_t channel = 0; channel < channelCount; ++channel) {
        ChunkId id;
        if (!readId(file, id))
            return checkShortRead;
        if (!isChannelId(id))
            return checkBadStructure;
    }
    return size == 4u * channelCount + 2u ? noFault : checkBadStructure;
}

// The compression type, then its name as a counted text: a count byte, that many characters,
// and a pad byte when the count is even (so that count byte and text fill whole byte pairs).
// Only the type and the characters are checked, not the chunk's size: a size that disagrees
// leaves the walk at the wrong position, where it soon fails.
int checkCompression(CFile& file)
{
    ChunkId type;
    if (!readId(file, type))
        return checkShortRead;
    if (!is(type, "DST "))
        return checkNotDstCoded;
    const int count = readByte(file);
    if (count < 0)
        return checkShortRead;
    for (int i = 0; i < count; ++i) {
        const int character = readByte(file);
        if (character < 0 || character >= 128)
            return checkShortRead;
    }
    if (count % 2 == 0 && readByte(file) < 0)
        return checkShortRead;
    return noFault;
}

// Hours (2 bytes), minutes and seconds (1 byte each), samples (4 bytes); the values are free.
int checkAbsoluteStartTime(CFile& file, uint64_t size)
{
    uint16_t hours = 0;
    uint32_t samples = 0;
    if (!readUInt16BE(file, hours))
        return checkShortRead;
    readByte(file); // minutes
    readByte(file); // seconds
    if (!readUInt32BE(file, samples))
        return checkShortRead;
    return size == 8 ? noFault : checkBadStructure;
}

int checkLoudspeakerConfiguration(CFile& file, uint64_t size)
{
    uint16_t configuration = 0;
    if (!readUInt16BE(file, configuration))
        return checkShortRead;
    return size == 2 ? noFault : checkBadStructure;
}

int checkPropertyChunk(CFile& file, const ChunkId& id, uint64_t size)
{
    if (is(id, "FS  "))
        return checkSampleRate(file);
    if (is(id, "CHNL"))
        return checkChannels(file, size);
    if (is(id, "CMPR"))
        return checkCompression(file);
    if (is(id, "ABSS"))
        return checkAbsoluteStartTime(file, size);
    if (is(id, "LSCO"))
        return checkLoudspeakerConfiguration(file, size);
    return moveForward(file, size) ? noFault : checkBadStructure;
}

// The chunks of "PROP", while its counter says that bytes are left.
int checkPropertyChunks(CFile& file, uint64_t propertyBytesLeft)
{
    while (propertyBytesLeft != 0) {
        ChunkHeader chunk;
        if (!readChunk(file, chunk))
            return checkShortRead;
        propertyBytesLeft -= chunkHeaderBytes;
        if (const int result = checkPropertyChunk(file, chunk.id, chunk.size); result != noFault)
            return result;
        if (const int result = passChunkEnd(file, chunk.size, propertyBytesLeft); result != noFault)
            return result;
    }
    return noFault;
}

int checkProperties(CFile& file, uint64_t size)
{
    ChunkId type;
    if (!readId(file, type))
        return checkShortRead;
    if (!is(type, "SND "))
        return checkBadStructure;
    return checkPropertyChunks(file, size - typeIdSize);
}

int checkVersion(CFile& file, uint64_t size)
{
    uint32_t version = 0;
    if (!readUInt32BE(file, version))
        return checkShortRead;
    return size == 4 ? noFault : checkBadStructure;
}

} // namespace

int checkDstHeader(CFile& file)
{
    // The form's ID is checked before its size is needed: a file that is no DSDIFF file at all
    // is told from one cut short.
    unsigned char form[chunkHeaderBytes];
    const std::size_t formBytesRead = readChunkHeader(file, form);
    if (formBytesRead < chunkIdBytes)
        return checkShortRead;
    if (!is(parseChunkHeader(form).id, "FRM8"))
        return checkBadStructure;
    if (formBytesRead < chunkHeaderBytes)
        return checkShortRead;
    uint64_t formBytesLeft = parseChunkHeader(form).size;
    ChunkId type;
    if (!readId(file, type))
        return checkShortRead;
    if (!is(type, "DSD "))
        return checkBadStructure;
    formBytesLeft -= typeIdSize;

    while (formBytesLeft != 0) {
        ChunkHeader chunk;
        if (!readChunk(file, chunk))
            return checkShortRead;
        formBytesLeft -= chunkHeaderBytes;

        int result = noFault;
        if (chunk.is("FVER"))
            result = checkVersion(file, chunk.size);
        else if (chunk.is("PROP"))
            result = checkProperties(file, chunk.size);
        else if (chunk.is("DST "))
            return checkAccepted;
        else if (chunk.is("DSD ") || chunk.is("DSTI"))
            return checkNotDstCoded;
        else if (!moveForward(file, chunk.size)) // "COMT", "DIIN", "MANF" and any other chunk
            result = checkBadStructure;
        if (result == noFault)
            result = passChunkEnd(file, chunk.size, formBytesLeft);
        if (result != noFault)
            return result;
    }
    // The form ended without sound data.
    return checkBadStructure;
}

int checkDroppedFile(const std::wstring& fileName)
{
    // Opening throws CFileException, which the drop handler reports.
    std::unique_ptr<CFile> file(new (std::nothrow) CFile(fileName));
    if (!file)
        return checkNoFileObject;
    const int result = checkDstHeader(*file);
    file->Close();
    return result;
}

} // namespace marlune
