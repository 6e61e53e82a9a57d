/*
 * Reads single bytes, big-endian numbers and chunk headers from a CFile, reporting a short read
 * through the return value.
 */
#include "shell/FileReaders.h"

#include "dsdiff/BigEndian.h"

namespace marlune {

namespace {

template <class Number>
int readBigEndian(CFile& file, Number& value)
{
    unsigned char bytes[sizeof(Number)];
    // A short read leaves `value` untouched.
    if (file.Read(bytes, sizeof bytes) != sizeof bytes)
        return 0;
    value = static_cast<Number>(bigEndian::read(bytes, sizeof bytes));
    return 1;
}

} // namespace

int readByte(CFile& file)
{
    unsigned char byte = 0;
    // The int result keeps a byte of 0xFF, returned as 255, apart from -1.
    return file.Read(&byte, 1) == 1 ? byte : -1;
}

int readUInt16BE(CFile& file, uint16_t& value)
{
    return readBigEndian(file, value);
}

int readUInt32BE(CFile& file, uint32_t& value)
{
    return readBigEndian(file, value);
}

std::size_t readChunkHeader(CFile& file, std::span<unsigned char, chunkHeaderBytes> bytes)
{
    return file.Read(bytes.data(), chunkHeaderBytes);
}

} // namespace marlune
