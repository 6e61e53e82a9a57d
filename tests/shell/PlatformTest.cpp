/*
 * Checks three independent platform helpers against fixed values: the scaling of dialog units to
 * pixels, the conversion between wide strings and UTF-8, and the file object. The file tests work
 * on real files in a temporary folder. They follow the read position from call to call, so the
 * order of their steps matters.
 */
#include "platform/DialogUnits.h"
#include "platform/File.h"
#include "platform/Utf8.h"

#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace marlune::test {
namespace {

using namespace testkit;

TEST(DialogUnits, ScaleWithTheDialogFont)
{
    // A 9-point gothic at 96 dpi: 52 letters 312 pixels wide, 12 pixels high.
    const DialogBaseUnits units = dialogBaseUnits(312, 12);
    EXPECT_EQ(units.x, 6);
    EXPECT_EQ(units.y, 12);

    struct Case {
        DialogUnitRect dialogUnits;
        PixelRect pixels;
    };
    // Horizontal values scale by 6 / 4 and vertical ones by 12 / 8. For CLOSE, x is 25 × 6 / 4 =
    // 37.5, rounded to 38, and y is 32 × 12 / 8 = 48.
    const Case cases[] = {
        { { 0, 0, 99, 53 }, { 0, 0, 149, 80 } },     // the drop window: 148.5 × 79.5, halves rounded up
        { { 25, 32, 50, 14 }, { 38, 48, 75, 21 } },  // CLOSE
        { { 7, 7, 85, 8 }, { 11, 11, 128, 12 } },    // the static text
    };
    for (const Case& c : cases) {
        const PixelRect mapped = mapDialogRect(c.dialogUnits, units);
        SCOPED_TRACE(testing::Message() << c.dialogUnits.x << "," << c.dialogUnits.y << " " << c.dialogUnits.width << "x" << c.dialogUnits.height);
        EXPECT_EQ(mapped.x, c.pixels.x);
        EXPECT_EQ(mapped.y, c.pixels.y);
        EXPECT_EQ(mapped.width, c.pixels.width);
        EXPECT_EQ(mapped.height, c.pixels.height);
    }
    // Halves round away from zero, whichever operand is negative: -1.5 becomes -2, not -1.
    EXPECT_EQ(mulDiv(-3, 1, 2), -2);
    EXPECT_EQ(mulDiv(3, 1, -2), -2);
}

TEST(Utf8, CarriesFileNamesBothWays)
{
    const std::wstring name = L"/音楽/Drop ü €.dff";
    EXPECT_EQ(toUtf8(name), "/\xE9\x9F\xB3\xE6\xA5\xBD/Drop \xC3\xBC \xE2\x82\xAC.dff");
    EXPECT_EQ(fromUtf8(toUtf8(name)), name);
    // The literal is split because \xFF would otherwise take the b as another hex digit. C0 AF is
    // an overlong slash, and each of its two bytes becomes a replacement character.
    EXPECT_EQ(fromUtf8("a\xFF" "b\xC0\xAF"), L"a\uFFFDb\uFFFD\uFFFD") << "stray and overlong bytes";
}

TEST(FileObject, ReadsCountsAndMovesForward)
{
    const TempDir folder;
    const std::wstring name = folder.write("data.bin", "0123456789").wstring();
    CFile file(name);
    char bytes[8] = {};
    EXPECT_EQ(file.Read(bytes, 4), 4u);
    // The position goes from 4 to 8, which leaves 2 of the 10 bytes for the next read.
    EXPECT_EQ(file.Seek(4, CFile::current), 8u);
    EXPECT_EQ(file.Read(bytes, 8), 2u) << "short at the end";
    EXPECT_EQ(file.Seek(100, CFile::current), 110u) << "past the end is allowed";
    EXPECT_EQ(file.Read(bytes, 1), 0u);
    // 110 - 200 would lie before the start of the file.
    EXPECT_THROW(file.Seek(-200, CFile::current), CFileException);
}

TEST(FileObject, RefusesWhatIsNoRegularFile)
{
    const TempDir folder;
    const std::filesystem::path pipe = folder.path("pipe");
    // Asserted, as a pipe that does not exist would also make the next check throw.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe must not wait for a writer.
    EXPECT_THROW(CFile(pipe.wstring()), CFileException);
    EXPECT_THROW(CFile(folder.path().wstring()), CFileException);
}

} // namespace
} // namespace marlune::test
