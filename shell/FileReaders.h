#pragma once

#include "dsdiff/Chunk.h"
#include "platform/File.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace marlune {

// Readers of the big-endian numbers and the chunk headers of a DSDIFF header.

// The next byte (0 to 255), or -1 when none can be read.
int readByte(CFile& file);

// 2 and 4 bytes, most significant first. 1 when every byte was read, 0 when fewer could be
// (`value` is then left as it was).
int readUInt16BE(CFile& file, uint16_t& value);
int readUInt32BE(CFile& file, uint32_t& value);

// Reads up to the 12 bytes of a chunk header into `bytes`; returns how many were read.
std::size_t readChunkHeader(CFile& file, std::span<unsigned char, chunkHeaderBytes> bytes);

} // namespace marlune
