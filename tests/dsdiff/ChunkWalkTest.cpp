// The chunk layer: chunk headers, pad bytes, and walks over a container's chunks that stop at
// the container's end or the file's, whichever comes first.
#include "dsdiff/ChunkWalk.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <limits>

namespace marlune {
namespace {

using namespace testkit;

// All eight size bytes differ, so a swapped or dropped byte changes the parsed number and the test
// shows it.
TEST(ChunkHeader, IsTheIdThenTheBigEndianSize)
{
    const std::string bytes = chunkHeader("DSTF", 0x0102030405060708);
    // The span has a fixed extent of twelve bytes, so the count passed in has to equal that extent
    // and the string must hold at least as many bytes.
    const ChunkHeader header = parseChunkHeader(std::span<const unsigned char, chunkHeaderBytes>(
        reinterpret_cast<const unsigned char*>(bytes.data()), chunkHeaderBytes));
    EXPECT_TRUE(header.is("DSTF"));
    EXPECT_FALSE(header.is("dstf")) << "case counts";
    EXPECT_FALSE(header.is("DST")) << "four bytes, spaces count";
    EXPECT_EQ(header.idText(), "DSTF");
    EXPECT_EQ(header.size, 0x0102030405060708u);
}

// The largest 64-bit value is odd, and adding its pad byte would wrap to 0. It has to come back
// unchanged so that a huge size stays huge in later bounds checks.
TEST(ChunkHeader, PaddedSizeAddsThePadByteOfOddSizesAndNeverWraps)
{
    EXPECT_EQ(paddedSize(0), 0u);
    EXPECT_EQ(paddedSize(5), 6u);
    EXPECT_EQ(paddedSize(6), 6u);
    EXPECT_EQ(paddedSize(std::numeric_limits<uint64_t>::max()), std::numeric_limits<uint64_t>::max());
}

// What a walk found: each chunk's ID, where it starts, and whether it fits.
std::string walkOf(const std::string& bytes, uint64_t begin, uint64_t end)
{
    // The file is declared after the directory and is therefore destroyed before it.
    TempDir dir;
    InputFile file;
    EXPECT_EQ(file.open(dir.write("f", bytes).string()), 0);
    std::string found;
    ChunkWalk walk(file, begin, end);
    // A chunk that does not fit is still returned once, marked here with "!", and the walk ends
    // after it.
    while (const std::optional<ChunkLocation> chunk = walk.next())
        found += chunk->header.idText() + "@" + std::to_string(chunk->offset) + (chunk->fits ? " " : "! ");
    return found;
}

TEST(ChunkWalk, FindsEveryChunkUpToTheContainerOrTheFileEnd)
{
    const std::string odd = chunk("COMT", "odd");      // 12 + 3 + pad byte = 16 bytes
    const std::string even = chunk("MANF", "even");    // 16 bytes
    const std::string pair = odd + even;
    const uint64_t all = std::numeric_limits<uint64_t>::max();
    // Offsets count from the file's start, not from `begin`. In the container case, MANF's data
    // would run from 28 to 58, past the end at 48, although the file itself is long enough. In the
    // wrapping case, 12 + (2^64 - 4) comes to 8 in 64 bits, which lies inside the 13-byte file, so
    // comparing the plain sum would wrongly accept the chunk.
    const struct {
        const char* name;
        std::string bytes;
        uint64_t begin;
        uint64_t end;
        std::string found;
    } cases[] = {
        { "odd chunk steps over its pad byte", pair, 0, all, "COMT@0 MANF@16 " },
        { "the walk starts where it is told", "type" + pair, 4, all, "COMT@4 MANF@20 " },
        { "the container ends before the file", pair + even, 0, 32, "COMT@0 MANF@16 " },
        { "a pad byte missing at the very end holds nothing", chunk("COMT", "odd").substr(0, 15), 0, all, "COMT@0 " },
        { "a chunk larger than its container does not fit and ends the walk", odd + chunkHeader("MANF", 30) + std::string(40, 'x') + even, 0, 48,
            "COMT@0 MANF@16! " },
        { "a chunk larger than the file does not fit", odd + chunkHeader("DST ", 1000) + "short", 0, all, "COMT@0 DST @16! " },
        { "a size that would wrap around does not fit", chunkHeader("DSTF", all - 3) + "x", 0, all, "DSTF@0! " },
        { "fewer than 12 bytes left hold no chunk", odd + std::string("MANF\0\0", 6), 0, all, "COMT@0 " },
        { "an empty body", "", 0, all, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walkOf(c.bytes, c.begin, c.end), c.found);
    }
}

TEST(ChunkWalk, FindChunkGivesTheFirstOfItsIdWhenItFits)
{
    TempDir dir;
    InputFile file;
    // COMT takes 16 bytes and the first DIAR 12 + 1 + 1 = 14, so the second DIAR starts at 30 and
    // must not be the one returned.
    const std::string bytes = chunk("COMT", "odd") + chunk("DIAR", "x") + chunk("DIAR", "second") + chunkHeader("ID3 ", 99);
    ASSERT_EQ(file.open(dir.write("f", bytes).string()), 0);
    const std::optional<ChunkLocation> artist = findChunk(file, 0, bytes.size(), "DIAR");
    ASSERT_TRUE(artist);
    EXPECT_EQ(artist->offset, 16u);
    EXPECT_EQ(artist->dataStart(), 28u);
    // The data end leaves out the pad byte: 28 + 1 = 29, while the next chunk starts at 30.
    EXPECT_EQ(artist->dataEnd(), 29u);
    EXPECT_FALSE(findChunk(file, 0, bytes.size(), "ID3 ")) << "a chunk that runs past the file is not found";
    EXPECT_FALSE(findChunk(file, 0, bytes.size(), "MANF"));
}

} // namespace
} // namespace marlune
