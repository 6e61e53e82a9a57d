/*
 * Runs checkDroppedFile on small DSDIFF files built in memory and compares its result code. A
 * table of layouts drives one parameterised test, which writes a row's bytes to a temporary folder
 * and checks them there. Separate tests cover files that cannot be opened or read, where an
 * exception is expected, and a file object that cannot be allocated. For the latter the
 * non-throwing operator new is replaced in the whole test program, and a flag makes it fail on
 * demand.
 */
#include "shell/InputFileCheck.h"

#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <new>
#include <ostream>

namespace marlune::test {
namespace {

using namespace testkit;
using namespace std::string_literals;

// One row of the table: a name for test output, the complete file and the result code the check
// must return.
struct HeaderCase {
    const char* name;
    std::string bytes;
    int expected;
};

// GoogleTest prints a parameter through this operator, so a failure shows the row's name. It is
// found by the type's namespace and must stay beside it.
std::ostream& operator<<(std::ostream& out, const HeaderCase& headerCase)
{
    return out << headerCase.name;
}

constexpr uint64_t hugeSize = 0x8000000000000000; // more than any file position can hold

const std::string stereo = chnlChunk({ "SLFT", "SRGT" });
const std::string dstCompression = cmprChunk("DST ", "DST Encoded");
// 64 × 44100 Hz. The rows also try 128 times that base (5644800), which is accepted, and 256 times
// (11289600), which is refused.
const std::string fs64 = fsChunk(2822400);

// Rows are nested strings: properties wraps its content as PROP, form wraps everything as FRM8.
// Rows that need a false size spell the header out with chunkHeader and put other data behind it.
// Literals with zero bytes carry the s suffix, or they would end at the first zero, and the count
// "\x0b" stands apart from "DST" because D would be read as a further hex digit.
std::vector<HeaderCase> headerCases()
{
    // A compression name follows a count byte and is padded to an even length: 11 characters make
    // 12 bytes, 10 make 11 and need a pad byte. CHNL holds a 2-byte count and 4 bytes per channel,
    // so two channels take 10 bytes; the size 0x10000000A has just that 10 in its lower 32 bits
    // and would pass if cut to them. The form size 4 + 12 leaves 12 bytes after "DSD ", fewer than
    // the 16 of a version chunk, which makes the counter wrap.
    return {
        // Accepted layouts.
        { "usual DST file", dstFile(), checkAccepted },
        { "128 times 44.1 kHz", form(versionChunk() + properties(stereoDstProperties(5644800)) + dstSoundChunk()), checkAccepted },
        { "only FVER and DST", form(versionChunk() + dstSoundChunk()), checkAccepted },
        { "only DST", form(dstSoundChunk()), checkAccepted },
        { "empty PROP", form(properties("") + dstSoundChunk()), checkAccepted },
        { "DST before the properties: nothing after it is read", form(dstSoundChunk() + "garbage"), checkAccepted },
        { "six channels of every other name",
            form(properties(fs64 + chnlChunk({ "MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  " }) + dstCompression) + dstSoundChunk()),
            checkAccepted },
        { "no channels", form(properties(fs64 + chnlChunk({}) + dstCompression) + dstSoundChunk()), checkAccepted },
        { "compression name of 11 characters, no pad byte",
            form(properties(fs64 + stereo + cmprChunk("DST ", "DST Encoded")) + dstSoundChunk()), checkAccepted },
        { "compression name of 10 characters and a pad byte",
            form(properties(fs64 + stereo + cmprChunk("DST ", "DST Encode")) + dstSoundChunk()), checkAccepted },
        { "empty compression name: count 0 and a pad byte",
            form(properties(fs64 + stereo + cmprChunk("DST ", "")) + dstSoundChunk()), checkAccepted },
        { "ABSS and LSCO of their sizes",
            form(properties(stereoDstProperties() + chunk("ABSS", bigEndianBytes(2, 1) + "\x02\x03" + bigEndianBytes(4, 4)) + chunk("LSCO", bigEndianBytes(2, 0)))
                + dstSoundChunk()),
            checkAccepted },
        { "COMT, DIIN, MANF and unknown chunks in the form are skipped",
            form(versionChunk() + chunk("COMT", "xx") + chunk("DIIN", "") + chunk("MANF", "maker")
                + properties(stereoDstProperties()) + chunk("Junk", "0123") + dstSoundChunk()),
            checkAccepted },
        { "unknown chunk of odd size in the form: skipped with its pad byte",
            form(chunk("ODD1", "abc") + dstSoundChunk()), checkAccepted },
        { "unknown chunk of odd size in PROP: skipped with its pad byte",
            form(properties(fs64 + chunk("ODD2", "abcde") + stereo + dstCompression) + dstSoundChunk()), checkAccepted },
        { "chunk larger than what the form says is left: the counter wraps, the walk goes on",
            chunkHeader("FRM8", 4 + 12) + "DSD " + versionChunk() + properties(stereoDstProperties()) + dstSoundChunk(),
            checkAccepted },

        // Structural faults.
        { "not FRM8", "RIFF" + bigEndianBytes(8, 4) + "DSD ", checkBadStructure },
        { "form type not DSD", form(dstSoundChunk(), "AIFF"), checkBadStructure },
        { "form ends without DST", form(versionChunk() + properties(stereoDstProperties())), checkBadStructure },
        { "empty form", form(""), checkBadStructure },
        // The size rules: each file would be accepted but for its rule, as the check reads only the
        // fields it knows and the next chunk follows them.
        { "FVER of size 8", form(chunkHeader("FVER", 8) + bigEndianBytes(4, 0x01050000) + dstSoundChunk()), checkBadStructure },
        { "PROP not of type SND", form(chunk("PROP", "SNX " + fs64) + dstSoundChunk()), checkBadStructure },
        { "CHNL with 7 channels",
            form(properties(fs64 + chnlChunk({ "SLFT", "SRGT", "MLFT", "MRGT", "C   ", "LFE ", "LS  " })) + dstSoundChunk()),
            checkBadStructure },
        { "CHNL with an unknown channel ID", form(properties(fs64 + chnlChunk({ "SLFT", "slft" })) + dstSoundChunk()), checkBadStructure },
        { "CHNL of size 12 for 2 channels",
            form(properties(fs64 + chunk("CHNL", bigEndianBytes(2, 2) + "SLFTSRGT" + "\0\0"s) + dstCompression) + dstSoundChunk()),
            checkBadStructure },
        { "CHNL size with bits above the lower 32",
            form(properties(fs64 + chunkHeader("CHNL", 0x10000000AULL) + bigEndianBytes(2, 2) + "SLFTSRGT") + dstSoundChunk()),
            checkBadStructure },
        { "ABSS of size 10",
            form(chunkHeader("PROP", 4 + 12 + 10) + "SND " + chunkHeader("ABSS", 10) + bigEndianBytes(8, 0) + dstSoundChunk()),
            checkBadStructure },
        { "LSCO of size 4",
            form(chunkHeader("PROP", 4 + 12 + 4) + "SND " + chunkHeader("LSCO", 4) + bigEndianBytes(2, 0) + dstSoundChunk()),
            checkBadStructure },
        { "chunk in the form that cannot be skipped",
            form(chunkHeader("Huge", hugeSize) + dstSoundChunk()), checkBadStructure },
        { "chunk in PROP that cannot be skipped",
            form(chunk("PROP", "SND " + chunkHeader("Huge", hugeSize)) + dstSoundChunk()), checkBadStructure },

        // Short reads.
        { "empty file", "", checkShortRead },
        { "ends after FRM8 and its size", "FRM8" + bigEndianBytes(8, 100), checkShortRead },
        { "ends inside a chunk header", form(versionChunk()).substr(0, 16) + "FVER" + bigEndianBytes(4, 0), checkShortRead },
        { "ends inside FS", chunkHeader("FRM8", 100) + "DSD " + chunkHeader("PROP", 30) + "SND " + chunkHeader("FS  ", 4) + "\x00\x2b"s,
            checkShortRead },
        { "compression name character of 128",
            form(properties(fs64 + stereo + cmprChunk("DST ", "DST \x80ncoded")) + dstSoundChunk()), checkShortRead },
        { "compression name cut short by the end of the file",
            chunkHeader("FRM8", 100) + "DSD " + chunkHeader("PROP", 40) + "SND " + chunkHeader("CMPR", 20) + "DST " + "\x0b" + "DST",
            checkShortRead },
        { "PROP smaller than its chunks: the walk reads on as properties and comes up short",
            form(chunk("PROP", "SND " + fs64.substr(0, 6)) + fs64.substr(6) + stereo + dstCompression + dstSoundChunk()),
            checkShortRead },

        // Sample rates.
        { "256 times 44.1 kHz", form(properties(stereoDstProperties(11289600)) + dstSoundChunk()), checkBadSampleRate },
        { "44.1 kHz", form(properties(fsChunk(44100)) + dstSoundChunk()), checkBadSampleRate },

        // Plain DSD sound data.
        { "plain DSD file", form(versionChunk() + properties(fs64 + stereo + cmprChunk("DSD ", "not compressed")) + chunk("DSD ", "\x55\x55")),
            checkNotDstCoded },
        { "DSD chunk before the DST chunk", form(versionChunk() + properties(stereoDstProperties()) + chunk("DSD ", "") + dstSoundChunk()),
            checkNotDstCoded },
        { "DSTI chunk before the DST chunk", form(versionChunk() + chunk("DSTI", "") + dstSoundChunk()), checkNotDstCoded },
        { "compression type other than DST, though DST sound data follows",
            form(properties(fs64 + stereo + cmprChunk("DSD ", "not compressed")) + dstSoundChunk()), checkNotDstCoded },
    };
}

class DroppedFileCheck : public testing::TestWithParam<HeaderCase> {};

TEST_P(DroppedFileCheck, GivesItsResult)
{
    const TempDir folder;
    const std::filesystem::path file = folder.write("dropped.dff", GetParam().bytes);
    EXPECT_EQ(checkDroppedFile(file.wstring()), GetParam().expected);
}

// The tests are numbered in table order, as in HeaderLayouts/DroppedFileCheck.GivesItsResult/0, so
// a row inserted in the middle shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(HeaderLayouts, DroppedFileCheck, testing::ValuesIn(headerCases()));

// A plain TEST may share the fixture's name, as the parameterised suite carries the HeaderLayouts
// prefix.
TEST(DroppedFileCheck, FileThatCannotBeOpenedThrowsTheFileError)
{
    const TempDir folder;
    const std::filesystem::path missing = folder.path("missing.dff");
    // No result code is expected here: the exception has to reach the caller.
    EXPECT_THROW(checkDroppedFile(missing.wstring()), CFileException);
    // A folder cannot be read as a file, though the system lets it be opened.
    EXPECT_THROW(checkDroppedFile(folder.path().wstring()), CFileException);
}

// Lets the next allocations without exceptions fail, as they do when memory runs out.
bool failAllocations = false;

// The file itself is a usual, acceptable one, so the failed allocation alone can explain the
// result.
TEST(DroppedFileCheck, FileObjectThatCannotBeCreatedGivesMinusOne)
{
    const TempDir folder;
    const std::filesystem::path file = folder.write("dropped.dff", dstFile());
    // The name's conversion to a wide string is not affected, as strings allocate with the
    // ordinary operator new.
    failAllocations = true;
    // Kept in a variable so that the flag is cleared before the assertion runs.
    const int result = checkDroppedFile(file.wstring());
    failAllocations = false;
    EXPECT_EQ(result, checkNoFileObject);
}

} // namespace
} // namespace marlune::test

// The allocation the check makes its file object with, replaced for the test above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // A null pointer is how this form of new reports failure.
    if (marlune::test::failAllocations)
        return nullptr;
    // The function is noexcept: a bad_alloc leaving it would end the program.
    try {
        // Forwarding to the ordinary operator new lets the ordinary delete release the memory.
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
