#include "platform/CommonDialogs.h"
#include "platform/DialogUnits.h"
#include "platform/DragDrop.h"
#include "platform/File.h"
#include "platform/Utf8.h"

#include "FakeWindowSystem.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace marlune::test {
namespace {

using namespace testkit;

TEST(DragQueryFile, AnswersCountLengthAndNames)
{
    FakeWindowSystem windows;
    DropFiles drop { { L"/music/first.dff", L"/music/second.dff" } };
    WCHAR buffer[8];

    EXPECT_EQ(DragQueryFileW(&drop, dragQueryFileCount, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFileW(&drop, 0, nullptr, 0), 16u);
    EXPECT_EQ(DragQueryFileW(&drop, 2, buffer, 8), 0u);

    // Cut to the buffer, closing zero included.
    EXPECT_EQ(DragQueryFileW(&drop, 1, buffer, 8), 7u);
    EXPECT_EQ(std::wstring(buffer), L"/music/");
    WCHAR whole[32];
    EXPECT_EQ(DragQueryFileW(&drop, 0, whole, 32), 16u);
    EXPECT_EQ(std::wstring(whole), L"/music/first.dff");

    DragFinish(&drop);
    EXPECT_EQ(windows.log, std::vector<std::string> { "releaseDrop" });
}

OPENFILENAMEW saveRequest(WCHAR* buffer, DWORD capacity)
{
    OPENFILENAMEW request = {};
    request.lStructSize = sizeof(request);
    request.lpstrFile = buffer;
    request.nMaxFile = capacity;
    return request;
}

TEST(GetSaveFileName, PassesTheRequestOnAndReturnsTheChosenName)
{
    FakeWindowSystem windows;
    windows.saveAsAnswer = L"/music/out.dff";
    WCHAR name[64] = L"start";
    WCHAR title[16] = {};
    OPENFILENAMEW request = saveRequest(name, 64);
    request.lpstrFilter = L"DSDIFF\0*.dff\0All files\0*\0";
    request.lpstrDefExt = L"dff";
    request.lpstrTitle = L"Save the DSD file";
    request.lpstrFileTitle = title;
    request.nMaxFileTitle = 16;
    request.Flags = OFN_OVERWRITEPROMPT;

    ASSERT_TRUE(GetSaveFileNameW(&request));
    EXPECT_EQ(std::wstring(name), L"/music/out.dff");
    EXPECT_EQ(std::wstring(title), L"out.dff");
    EXPECT_EQ(request.nFileOffset, 7);
    EXPECT_EQ(request.nFileExtension, 11);

    const SaveFileRequest& asked = windows.lastSaveRequest;
    EXPECT_EQ(asked.initialName, L"start");
    EXPECT_EQ(asked.title, L"Save the DSD file");
    EXPECT_EQ(asked.defaultExtension, L"dff");
    EXPECT_TRUE(asked.confirmOverwrite);
    const std::vector<std::pair<std::wstring, std::wstring>> filters { { L"DSDIFF", L"*.dff" }, { L"All files", L"*" } };
    EXPECT_EQ(asked.filters, filters);
}

TEST(GetSaveFileName, FailsWhenCancelledInvalidOrTooLong)
{
    FakeWindowSystem windows;
    WCHAR name[8] = {};

    OPENFILENAMEW request = saveRequest(name, 8);
    EXPECT_FALSE(GetSaveFileNameW(&request)); // cancelled

    windows.saveAsAnswer = L"/a/b.dff"; // 8 characters: no room for the closing zero
    EXPECT_FALSE(GetSaveFileNameW(&request));
    EXPECT_EQ(std::wstring(name), L"");

    windows.saveAsAnswer = L"/a/b";
    request.nFileExtension = 99;
    EXPECT_TRUE(GetSaveFileNameW(&request));
    EXPECT_EQ(request.nFileExtension, 0) << "a name without extension";

    windows.log.clear();
    request.lStructSize = 76; // a shorter structure than this system's
    EXPECT_FALSE(GetSaveFileNameW(&request));
    EXPECT_TRUE(windows.log.empty()) << "an invalid request shows no dialog";
}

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
    EXPECT_EQ(mulDiv(-3, 1, 2), -2);
    EXPECT_EQ(mulDiv(3, 1, -2), -2);
}

TEST(Utf8, CarriesFileNamesBothWays)
{
    const std::wstring name = L"/音楽/Drop ü €.dff";
    EXPECT_EQ(toUtf8(name), "/\xE9\x9F\xB3\xE6\xA5\xBD/Drop \xC3\xBC \xE2\x82\xAC.dff");
    EXPECT_EQ(fromUtf8(toUtf8(name)), name);
    EXPECT_EQ(fromUtf8("a\xFF" "b\xC0\xAF"), L"a\uFFFDb\uFFFD\uFFFD") << "stray and overlong bytes";
}

TEST(FileObject, ReadsCountsAndMovesForward)
{
    const TempDir folder;
    const std::wstring name = folder.write("data.bin", "0123456789").wstring();
    CFile file(name);
    char bytes[8] = {};
    EXPECT_EQ(file.Read(bytes, 4), 4u);
    EXPECT_EQ(file.Seek(4, CFile::current), 8u);
    EXPECT_EQ(file.Read(bytes, 8), 2u) << "short at the end";
    EXPECT_EQ(file.Seek(100, CFile::current), 110u) << "past the end is allowed";
    EXPECT_EQ(file.Read(bytes, 1), 0u);
    EXPECT_THROW(file.Seek(-200, CFile::current), CFileException);
}

TEST(FileObject, RefusesWhatIsNoRegularFile)
{
    const TempDir folder;
    const std::filesystem::path pipe = folder.path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe must not wait for a writer.
    EXPECT_THROW(CFile(pipe.wstring()), CFileException);
    EXPECT_THROW(CFile(folder.path().wstring()), CFileException);
}

} // namespace
} // namespace marlune::test
