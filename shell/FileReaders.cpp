#include "shell/FileReaders.h"

namespace marlune {

namespace {

template <class Number>
int readBigEndian(CFile& file, Number& value)
{
    unsigned char bytes[sizeof(Number)];
    if (file.Read(bytes, sizeof bytes) != sizeof bytes)
        return 0;
    Number number = 0;
    for (const unsigned char byte : bytes)
        number = static_cast<Number>((number << 8) | byte);
    value = number;
    return 1;
}

} // namespace

int readByte(CFile& file)
{
    unsigned char byte = 0;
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

int readChunkSize(CFile& file, uint64_t& value)
{
    return readBigEndian(file, value);
}

} // namespace marlune
