/*
 * Converts integers to and from big-endian bytes of a width the caller chooses, up to 8.
 */
#pragma once

#include <cstdint>
#include <string>

// Every number in a DSDIFF file is big-endian.
namespace marlune::bigEndian {

inline uint64_t read(const unsigned char* bytes, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

inline void write(unsigned char* bytes, int width, uint64_t value)
{
    // Fills from the last byte backwards: 0x0102 at width 4 gives 00 00 01 02. Higher bytes that
    // do not fit are dropped.
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<unsigned char>(value);
}

inline void append(std::string& image, int width, uint64_t value)
{
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        image.push_back(static_cast<char>(value >> shift));
}

} // namespace marlune::bigEndian
