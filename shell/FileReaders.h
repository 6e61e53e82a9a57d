#pragma once

#include "platform/File.h"

#include <cstdint>

namespace marlune {

// Readers of the big-endian numbers of a DSDIFF header.

// The next byte (0 to 255), or -1 when none can be read.
int readByte(CFile& file);

// 2, 4 and 8 bytes, most significant first. 1 when every byte was read, 0 when fewer could be
// (`value` is then left as it was).
int readUInt16BE(CFile& file, uint16_t& value);
int readUInt32BE(CFile& file, uint32_t& value);
int readChunkSize(CFile& file, uint64_t& value);

} // namespace marlune
