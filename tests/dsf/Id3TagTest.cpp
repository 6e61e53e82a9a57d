// The ID3v2 tags of DSF outputs: which chunks hold one, and the tag built from an album's texts,
// read back by TagLib.
#include "dsf/Id3Tag.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TagReader.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

namespace marlune {
namespace {

using namespace testkit;

TEST(Id3Tag, AChunkHoldsATagWhenItsHeaderIsOneAndTheTagFits)
{
    const std::string tag = id3v23Tag("Title", "Artist");
    // Changes one byte of a good tag's header: 3 is the version, 4 the revision, 5 the flags, and
    // 6 to 9 the size, with seven bits used in each byte.
    const auto withByte = [&](std::size_t at, char byte) {
        std::string changed = tag;
        changed[at] = byte;
        return changed;
    };
    const struct {
        const char* name;
        std::string bytes;
        // Given apart from the bytes because the check sees just the header: a chunk of tag.size()
        // + 100 needs no padding behind `bytes`. The flag 0x10 announces a 10-byte footer in
        // version 4, so a chunk of exactly tag.size() is then too small.
        uint64_t chunkSize;
        bool holds;
    } cases[] = {
        { "an ID3v2.3 tag", tag, tag.size(), true },
        { "a tag followed by padding", tag, tag.size() + 100, true },
        { "version 2 and 4", withByte(3, 2), tag.size(), true },
        { "version 4 with a footer that does not fit", withByte(5, 0x10).replace(3, 1, 1, 4), tag.size(), false },
        { "version 5", withByte(3, 5), tag.size(), false },
        { "revision 255", withByte(4, '\xff'), tag.size(), false },
        { "a size byte of 128 or more", withByte(9, '\x80'), tag.size(), false },
        { "a tag larger than its chunk", tag, tag.size() - 1, false },
        { "ID3v1", std::string("TAG").append(125, ' '), 128, false },
        { "nine bytes", tag.substr(0, 9), 9, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view's substr stops at the end of shorter input, so the nine-byte case passes nine
        // bytes on.
        EXPECT_EQ(beginsId3v2Tag(std::string_view(c.bytes).substr(0, id3HeaderBytes), c.chunkSize), c.holds);
    }
}

// TagLib reads from a file, so the tag is written out first, beginning at offset 0.
TagText readBack(const std::string& tag)
{
    TempDir dir;
    return readId3v2Tag(dir.write("tag", tag), 0);
}

TEST(Id3Tag, ABuiltTagHoldsTheAlbumsTexts)
{
    const std::string tag = buildId3v2Tag({ "Songs of the Sea", "Ensemble Marée", { "Recorded live.", "Remastered" } });
    // A tag that is not recognised would make the texts below meaningless, so the test stops here.
    ASSERT_TRUE(beginsId3v2Tag(tag, tag.size()));
    EXPECT_EQ(tag[3], 3) << "ID3v2.3";
    const TagText text = readBack(tag);
    EXPECT_EQ(text.title, "Songs of the Sea");
    EXPECT_EQ(text.artist, "Ensemble Marée");
    // The comments are joined into one text, with a newline between them.
    EXPECT_EQ(text.comment, "Recorded live.\nRemastered");
}

TEST(Id3Tag, TextsThatAreNoUtf8AreTakenAsLatin1AndNoTextGivesNoTag)
{
    // The literal is split because the e behind \xe9 would be read as another hex digit.
    EXPECT_EQ(readBack(buildId3v2Tag({ "Mar\xe9" "e", "", {} })).title, "Marée");
    // The encoding is decided for each text by itself: the first comment is Latin-1 and the second
    // UTF-8, and both come out right in one tag.
    EXPECT_EQ(readBack(buildId3v2Tag({ "", "", { "\xe9t\xe9", "été" } })).comment, "été\nété");
    // An album without texts gives an empty string, not a tag header with nothing in it.
    EXPECT_EQ(buildId3v2Tag({}), "");
}

} // namespace
} // namespace marlune
