// The metadata chunks kept from an input: where they are found, what damage leaves out, how they
// are copied, the texts a tag is built from, and the channel IDs an output keeps.
#include "dsdiff/AlbumText.h"
#include "dsdiff/DsdiffHeader.h"
#include "dsdiff/Metadata.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>

namespace marlune {
namespace {

using namespace testkit;

const std::string sound = chunk("DST ", frteChunk(0));
const std::string props = properties(stereoDstProperties());

// The IDs and offsets of the chunks a scan of `bytes` keeps, and its warnings.
struct Scan {
    std::string kept;
    std::string warnings;
};

// Writes the bytes to a temporary file, as the scan takes a file name, and flattens the result to
// text such as "COMT@34 ID3 @90 ". One string comparison then covers which chunks were kept, their
// offsets and their order. Expected strings need the trailing blank.
Scan scan(const std::string& bytes)
{
    TempDir dir;
    InputMetadata metadata;
    std::ostringstream warnings;
    metadata.scan(dir.write("in.dff", bytes).string(), warnings);
    Scan result { "", warnings.str() };
    for (const ChunkLocation& chunk : metadata.chunks())
        result.kept += chunk.header.idText() + "@" + std::to_string(chunk.offset) + " ";
    return result;
}

TEST(InputMetadata, KeepsTheTagChunksInTheFilesOrder)
{
    // An "ID3 " chunk in "PROP" takes the place of "PROP"; the sound's own chunks and any others
    // are not metadata.
    const std::string head = versionChunk() + chunk("COMT", "c");
    const std::string prop = properties(stereoDstProperties() + chunk("ID3 ", "tag in PROP"));
    const std::string bytes = form(head + prop + sound + chunk("DIIN", countedTextChunk("DITI", "Title")) + chunk("DSTI", "index")
        + chunk("MANF", "maker") + chunk("ID3 ", "tag") + chunk("Junk", ""));
    // The form's content starts at byte 16: 4 bytes of ID, 8 of size and the 4 of the form type
    // "DSD ". An offset is that of a chunk's ID, not of its data.
    const std::size_t comt = 16 + versionChunk().size();
    // The tag is the last chunk inside "PROP", so its start is the end of "PROP" less the tag's
    // own size. Taking the size from the same builder call includes its pad byte.
    const std::size_t id3InProp = comt + chunk("COMT", "c").size() + prop.size() - chunk("ID3 ", "tag in PROP").size();
    const std::size_t diin = 16 + head.size() + prop.size() + sound.size();
    // "DSTI" is not kept, but its size still moves the chunks behind it.
    const std::size_t manf = diin + chunk("DIIN", countedTextChunk("DITI", "Title")).size() + chunk("DSTI", "index").size();
    const std::size_t id3 = manf + chunk("MANF", "maker").size();
    const Scan found = scan(bytes);
    EXPECT_EQ(found.kept, "COMT@" + std::to_string(comt) + " ID3 @" + std::to_string(id3InProp) + " DIIN@" + std::to_string(diin)
            + " MANF@" + std::to_string(manf) + " ID3 @" + std::to_string(id3) + " ");
    EXPECT_EQ(found.warnings, "");
}

TEST(InputMetadata, DamagedChunksAreLeftOutWithAWarning)
{
    // Builds the whole warning, so a case checks the wording and the byte offset together. A
    // change of the message in the scan must be repeated here.
    const auto warning = [](const char* id, std::size_t offset) {
        return "WARNING: The input's \"" + std::string(id) + "\" chunk (at byte " + std::to_string(offset)
            + ") runs past the end of its container or of the file: it is not kept.\n";
    };
    // Where the first chunk behind the sound starts in the cases built as props + sound + more.
    const std::size_t afterSound = 16 + props.size() + sound.size();
    const std::string comt = chunk("COMT", "c");
    // "PROP" whose "ID3 " chunk claims more than "PROP" holds.
    const std::string badProp = chunk("PROP", "SND " + stereoDstProperties() + chunkHeader("ID3 ", 40) + "short");
    // The limit that counts is the innermost one. In the second case the tag claims 30 bytes and
    // the file has 40 more, but the form ends right behind the tag's header, so it is left out.
    // The chunk behind the form claims 1000 bytes and gives no warning, because the scan has ended
    // with the form. In each damaged case the sound "COMT" is still kept, so one bad chunk does
    // not cost the others.
    const struct {
        const char* name;
        std::string bytes;
        Scan expected;
    } cases[] = {
        { "a chunk behind the form is none of its", form(props + sound + comt) + chunkHeader("ID3 ", 1000) + "cut",
            { "COMT@" + std::to_string(afterSound) + " ", "" } },
        { "a tag that runs past the end of the form", form(props + sound + comt + chunkHeader("ID3 ", 30)) + std::string(40, 'x'),
            { "COMT@" + std::to_string(afterSound) + " ", warning("ID3 ", afterSound + comt.size()) } },
        { "a tag in PROP that runs past PROP", form(badProp + sound + comt),
            { "COMT@" + std::to_string(16 + badProp.size() + sound.size()) + " ",
                warning("ID3 ", 16 + 12 + 4 + stereoDstProperties().size()) } },
        { "no DSDIFF file at all", "RIFF and more", { "", "" } },
        { "an unfinished form of size 0", chunkHeader("FRM8", 0) + "DSD " + props + sound + comt, { "", "" } },
    };
    // A file that is no DSDIFF and a form of size 0 both give an empty result without a warning,
    // even though the latter is followed by a whole "COMT".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Scan found = scan(c.bytes);
        EXPECT_EQ(found.kept, c.expected.kept);
        EXPECT_EQ(found.warnings, c.expected.warnings);
    }
}

TEST(InputMetadata, CopiesEachChunkWholeInPiecesPaddedToAnEvenLength)
{
    // A tag larger than a copying piece, an odd one, and an odd one whose pad byte the file lacks.
    const std::string large = chunk("ID3 ", patternBytes(200'001, 7));
    const std::string odd = chunk("COMT", "odd");
    const std::string last = chunk("MANF", "maker");
    TempDir dir;
    const std::string bytes = form(props + sound + large + odd + last);
    InputMetadata metadata;
    std::ostringstream warnings;
    // The byte cut off is the pad behind the 5 bytes of "maker". The form's size still counts it,
    // so the file is one byte shorter than it says, yet the chunk's data is complete and the chunk
    // is kept.
    metadata.scan(dir.write("in.dff", bytes.substr(0, bytes.size() - 1)).string(), warnings);
    ASSERT_EQ(metadata.chunks().size(), 3u) << warnings.str();
    // Counts headers and pad bytes, the lost one included: 200014 + 16 + 18 = 200048. It has to
    // equal what the copy writes, or sizes derived from it would be off.
    EXPECT_EQ(metadata.dsdiffSize(), large.size() + odd.size() + last.size());

    const std::filesystem::path copy = dir.path("copy");
    std::FILE* out = std::fopen(copy.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    metadata.copyChunks(out);
    // Closing flushes the buffered bytes; read before this, the copy could look cut short.
    std::fclose(out);
    // A plain comparison keeps 200 KB of bytes out of the message when it fails. The expected text
    // ends with the pad byte that the input lacked, so the copy has to supply it.
    EXPECT_TRUE(readFile(copy) == large + odd + last);
}

TEST(AlbumText, TitleArtistAndGeneralCommentsFromDiinAndComt)
{
    // "EMID" stands before the title and "MARK" between title and artist, so the search must step
    // over chunks it does not use.
    const std::string master = chunk("DIIN", chunk("EMID", "id-123") + countedTextChunk("DITI", "Songs of the Sea")
            + chunk("MARK", std::string(22, '\0')) + countedTextChunk("DIAR", "Ensemble Marée"));
    // The number is the comment's type. Those of type 0 make the album's comments, in the file's
    // order; types 1 and 3 are passed over.
    const std::string comments = comtChunk({ { 0, "Recorded live." }, { 1, "left channel note" }, { 0, "Remastered" }, { 3, "history" } });
    // Damage costs a text as a whole: a title announcing 100 bytes with 5 present becomes empty,
    // not "short". Comments read before the damage stay. The substr(14) drops the builder's
    // 12-byte chunk header and 2-byte comment count, so that a false count, such as 9 for one
    // comment, can be put in front.
    const struct {
        const char* name;
        std::string chunks;
        AlbumText expected;
    } cases[] = {
        { "edited master and comments", master + comments, { "Songs of the Sea", "Ensemble Marée", { "Recorded live.", "Remastered" } } },
        { "no texts", chunk("MANF", "maker"), {} },
        { "a title whose count runs past its chunk", chunk("DIIN", chunk("DITI", bigEndianBytes(4, 100) + "short")), {} },
        { "a comment whose count runs past the chunk, after a good one",
            chunk("COMT", bigEndianBytes(2, 2) + comtChunk({ { 0, "kept" } }).substr(14) + std::string(10, '\0') + bigEndianBytes(4, 999)),
            { "", "", { "kept" } } },
        { "more comments announced than present", chunk("COMT", bigEndianBytes(2, 9) + comtChunk({ { 0, "one" } }).substr(14)),
            { "", "", { "one" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        InputMetadata metadata;
        std::ostringstream warnings;
        // The warnings are collected but not compared; these cases are about the texts alone.
        metadata.scan(dir.write("in.dff", form(props + sound + c.chunks)).string(), warnings);
        const AlbumText album = readAlbumText(metadata);
        EXPECT_EQ(album.title, c.expected.title);
        EXPECT_EQ(album.artist, c.expected.artist);
        EXPECT_EQ(album.comments, c.expected.comments);
    }
}

// Every name must have four characters, as the indexes 0 to 3 are read unchecked; shorter IDs are
// filled with blanks, as in "C   ".
std::vector<ChunkId> ids(std::initializer_list<std::string_view> names)
{
    std::vector<ChunkId> result;
    for (const std::string_view name : names)
        result.push_back({ name[0], name[1], name[2], name[3] });
    return result;
}

// The input's order is taken over only when its IDs are the same set as the table's for that
// channel count. "SRGT", "SLFT" is such a reordering and stays. "MLFT", "MRGT" are other names,
// and "SLFT" twice lacks "SRGT", so both fall back to "SLFT", "SRGT". For mono the table holds
// "C001", so an input's "C   " does not survive.
TEST(OutputChannelIds, TheTableUnlessTheInputHoldsItsIdsInAnotherOrder)
{
    const struct {
        const char* name;
        // Given apart from the input's IDs, since these may be missing altogether, as in the first
        // case.
        int32_t channelCount;
        std::vector<ChunkId> input;
        std::vector<ChunkId> expected;
    } cases[] = {
        { "no input IDs", 2, {}, ids({ "SLFT", "SRGT" }) },
        { "the table's order", 6, ids({ "MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  " }), ids({ "MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  " }) },
        { "surrounds before the centre", 6, ids({ "MLFT", "MRGT", "LS  ", "RS  ", "C   ", "LFE " }),
            ids({ "MLFT", "MRGT", "LS  ", "RS  ", "C   ", "LFE " }) },
        { "stereo swapped", 2, ids({ "SRGT", "SLFT" }), ids({ "SRGT", "SLFT" }) },
        { "numbered channels reordered", 3, ids({ "C003", "C001", "C002" }), ids({ "C003", "C001", "C002" }) },
        { "other names keep the table", 2, ids({ "MLFT", "MRGT" }), ids({ "SLFT", "SRGT" }) },
        { "a name twice keeps the table", 2, ids({ "SLFT", "SLFT" }), ids({ "SLFT", "SRGT" }) },
        { "mono is numbered", 1, ids({ "C   " }), ids({ "C001" }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outputChannelIds(c.channelCount, c.input), c.expected);
    }
}

} // namespace
} // namespace marlune
