#include "shell/MarluneApp.h"
#include "shell/MarluneDlg.h"

#include "common/FatalError.h"
#include "encoder/FrameEncoder.h"
#include "platform/DialogTemplate.h"

#include "FakeWindowSystem.h"
#include "tests/testkit/DsdMaterial.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace marlune::test {
namespace {

using namespace testkit;

// What a stand-in converter reports, in this order, and the result it returns.
struct ConversionScript {
    std::vector<ConversionProgress> progress;
    ConversionResult result;
};

ConversionResult failed(std::string errorText, Stream stream = Stream::standardError)
{
    ConversionResult result;
    result.exitCode = exitFailure;
    result.errorText = std::move(errorText);
    result.errorStream = stream;
    return result;
}

ConversionResult concealed(uint32_t count)
{
    ConversionResult result;
    result.exitCode = exitConcealed;
    result.framesWritten = 40;
    result.concealedFrames = count;
    result.firstConcealedFrame = 3;
    return result;
}

ConversionResult endedEarly(uint32_t framesWritten)
{
    ConversionResult result;
    result.exitCode = exitConcealed;
    result.framesWritten = framesWritten;
    result.endedEarly = true;
    return result;
}

// A converter that logs its request into the window system's log and plays `script`.
Converter scriptedConverter(const ConversionScript& script, std::vector<std::string>& log)
{
    return [&script, &log](const ConversionRequest& request) {
        log.push_back("convert " + request.inputName + " to " + request.outputName);
        for (const ConversionProgress& step : script.progress)
            request.progress(step);
        return script.result;
    };
}

// The files a drop can name, in a fresh folder; "missing.dff" is not there.
class DropFolder : public TempDir {
public:
    DropFolder()
    {
        write("good.dff", dstFile());
        write("plain.dff", form(properties(fsChunk(2822400) + cmprChunk("DSD ", "not compressed")) + chunk("DSD ", "")));
        write("notes.txt", "not a DSDIFF file\n");
        std::filesystem::create_directory(path("folder"));
    }

    // "<dir>/good.dff" → the file's full name.
    std::wstring fullName(const std::string& name) const
    {
        return name.rfind("<dir>/", 0) == 0 ? path(name.substr(6)).wstring() : std::wstring(name.begin(), name.end());
    }

    // The folder's name in `lines` written as "<dir>", so that expected logs can be written down.
    std::vector<std::string> withFolderHidden(std::vector<std::string> lines) const
    {
        for (std::string& line : lines)
            for (std::size_t at; (at = line.find(path().string())) != std::string::npos;)
                line.replace(at, path().string().size(), "<dir>");
        return lines;
    }
};

struct DropCase {
    const char* name;
    std::vector<std::string> droppedFiles;
    std::optional<std::string> saveAsAnswer; // nothing: the Save As dialog is cancelled
    ConversionScript conversion;
    std::vector<std::string> expectedLog;
};

std::ostream& operator<<(std::ostream& out, const DropCase& dropCase)
{
    return out << dropCase.name;
}

const std::string convertGood = "convert <dir>/good.dff to <dir>/out.dff";
const std::string tooLongName = "<dir>/" + std::string(2600, 'n');

std::vector<DropCase> dropCases()
{
    return {
        { "accepted file is converted and ends the program with 0", { "<dir>/good.dff" }, "<dir>/out.dff", {},
            { "saveAs", "cursor wait", convertGood, "cursor arrow", "messageBox Marlune: Convert end.", "exit 0" } },
        { "of three dropped files only the first is used", { "<dir>/good.dff", "<dir>/plain.dff", "<dir>/notes.txt" }, "<dir>/out.dff", {},
            { "saveAs", "cursor wait", convertGood, "cursor arrow", "messageBox Marlune: Convert end.", "exit 0" } },
        { "output name without extension is taken as typed", { "<dir>/good.dff" }, "<dir>/out", {},
            { "saveAs", "cursor wait", "convert <dir>/good.dff to <dir>/out", "cursor arrow",
                "messageBox Marlune: Convert end.", "exit 0" } },
        { "frames' progress is shown while converting", { "<dir>/good.dff" }, "<dir>/out.dff", { { { 1, 2 }, { 2, 2 } }, {} },
            { "saveAs", "cursor wait", convertGood, "progress 1/2", "progress 2/2", "cursor arrow",
                "messageBox Marlune: Convert end.", "exit 0" } },
        { "file with plain DSD is refused, the window stays", { "<dir>/plain.dff" }, "<dir>/out.dff", {},
            { "messageBox Error: This file is not DST format file." } },
        { "file that is no DSDIFF file is refused", { "<dir>/notes.txt", "<dir>/good.dff" }, "<dir>/out.dff", {},
            { "messageBox Error: This file is not DST format file." } },
        { "cancelled Save As, the window stays", { "<dir>/good.dff" }, std::nullopt, {},
            { "saveAs", "messageBox Error: GetSaveFileName failed." } },
        { "output name too long for the Save As buffer", { "<dir>/good.dff" }, tooLongName, {},
            { "saveAs", "messageBox Error: GetSaveFileName failed." } },
        { "file that cannot be opened: the file error is shown, the window stays", { "<dir>/missing.dff" }, "<dir>/out.dff", {},
            { "errorBox Error: The file\n<dir>/missing.dff\ncannot be read: No such file or directory." } },
        { "folder dropped: the file error is shown", { "<dir>/folder" }, "<dir>/out.dff", {},
            { "errorBox Error: The file\n<dir>/folder\ncannot be read: Is a directory." } },
        { "dropped name too long to hold: refused rather than cut", { tooLongName }, "<dir>/out.dff", {},
            { "messageBox Error: The file name is too long." } },
        { "failed conversion shows its message on standard output and ends with 1", { "<dir>/good.dff" }, "<dir>/out.dff",
            { {}, failed("\nError opening outputfile: <dir>/out.dff\n", Stream::standardOutput) },
            { "saveAs", "cursor wait", convertGood, "cursor arrow", "messageBox Error: Error opening outputfile: <dir>/out.dff",
                "exit 1" } },
        { "failed conversion shows its message on standard error and ends with 1", { "<dir>/good.dff" }, "<dir>/out.dff",
            { {}, failed("ERROR: Invalid filter coefficient in frame 3\n\n") },
            { "saveAs", "cursor wait", convertGood, "cursor arrow", "messageBox Error: ERROR: Invalid filter coefficient in frame 3",
                "exit 1" } },
        { "failed conversion without a message still says so", { "<dir>/good.dff" }, "<dir>/out.dff", { {}, failed("") },
            { "saveAs", "cursor wait", convertGood, "cursor arrow", "messageBox Error: The conversion failed.", "exit 1" } },
        { "concealed frames are counted and end with 2", { "<dir>/good.dff" }, "<dir>/out.dff", { {}, concealed(2) },
            { "saveAs", "cursor wait", convertGood, "cursor arrow",
                "messageBox Marlune: Convert end.\n2 frames could not be decoded; the frame before each was repeated in its place.",
                "exit 2" } },
        { "one concealed frame", { "<dir>/good.dff" }, "<dir>/out.dff", { {}, concealed(1) },
            { "saveAs", "cursor wait", convertGood, "cursor arrow",
                "messageBox Marlune: Convert end.\n1 frame could not be decoded; the frame before it was repeated in its place.",
                "exit 2" } },
        { "frames that end early are told and end with 2", { "<dir>/good.dff" }, "<dir>/out.dff", { {}, endedEarly(57) },
            { "saveAs", "cursor wait", convertGood, "cursor arrow",
                "messageBox Marlune: Convert end.\nThe file ends early: only its first 57 frames were converted.", "exit 2" } },
    };
}

class DropOnWindow : public testing::TestWithParam<DropCase> {};

TEST_P(DropOnWindow, LogsItsCalls)
{
    const DropCase& dropCase = GetParam();
    const DropFolder folder;
    FakeWindowSystem windows;
    if (dropCase.saveAsAnswer)
        windows.saveAsAnswer = folder.fullName(*dropCase.saveAsAnswer);
    CMarluneDlg dialog(windows, scriptedConverter(dropCase.conversion, windows.log));

    std::vector<std::wstring> drop;
    for (const std::string& name : dropCase.droppedFiles)
        drop.push_back(folder.fullName(name));
    dialog.OnDropFiles(drop);

    EXPECT_EQ(folder.withFolderHidden(windows.log), dropCase.expectedLog);
}

INSTANTIATE_TEST_SUITE_P(Drops, DropOnWindow, testing::ValuesIn(dropCases()));

TEST(DropOnWindow, AsksForTheOutputNameWithAnEmptyNameNoFilterAndNoOverwriteQuestion)
{
    const DropFolder folder;
    FakeWindowSystem windows;
    const ConversionScript finished;
    CMarluneDlg dialog(windows, scriptedConverter(finished, windows.log));
    dialog.OnDropFiles({ folder.fullName("<dir>/good.dff") });

    const SaveFileRequest& request = windows.lastSaveRequest;
    EXPECT_EQ(request.initialName, L"");
    EXPECT_TRUE(request.filters.empty());
    EXPECT_EQ(request.defaultExtension, L"");
    EXPECT_FALSE(request.confirmOverwrite);
}

TEST(DropOnWindow, WindowTakesTheNextDropAfterARefusal)
{
    const DropFolder folder;
    FakeWindowSystem windows;
    windows.saveAsAnswer = folder.fullName("<dir>/out.dff");
    const ConversionScript finished;
    CMarluneDlg dialog(windows, scriptedConverter(finished, windows.log));

    dialog.OnDropFiles({ folder.fullName("<dir>/notes.txt") });
    dialog.OnDropFiles({ folder.fullName("<dir>/good.dff") });

    const std::vector<std::string> expected { "messageBox Error: This file is not DST format file.", "saveAs",
        "cursor wait", convertGood, "cursor arrow", "messageBox Marlune: Convert end.", "exit 0" };
    EXPECT_EQ(folder.withFolderHidden(windows.log), expected);
}

// The real converter: a file whose second frame fails its end check converts, and the window
// counts the concealed frame from the conversion's result.
TEST(DropOnWindow, CountsConcealedFramesFromTheConversionsResult)
{
    FrameDescription frame;
    frame.filterSegmentation = { true, 1, { {} } };
    frame.filterMapping = { true, { { 0 } } };
    frame.filters = { FilterDescription { { 100, -60, 20 }, {} } };
    frame.ptables = { { { 90, 70, 50, 30, 20, 10, 5, 2 }, {} } };
    DstFile file;
    file.channelCount = 1;
    for (uint32_t seed = 0; seed < 3; ++seed) {
        std::string coded = asString(encodeFrame(frame, sigmaDeltaFrame(1, 4704, seed)));
        file.frames.push_back(seed == 1 ? coded + "\xFF\xFF\xFF\xFF" : coded);
    }
    const DropFolder folder;
    folder.write("damaged.dff", file.bytes());
    FakeWindowSystem windows;
    windows.saveAsAnswer = folder.fullName("<dir>/out.dff");
    CMarluneDlg dialog(windows, convert);
    dialog.OnDropFiles({ folder.fullName("<dir>/damaged.dff") });

    const std::vector<std::string> expected { "saveAs", "cursor wait", "progress 1/0", "progress 2/0", "progress 3/0",
        "cursor arrow", "messageBox Marlune: Convert end.\n1 frame could not be decoded; the frame before it was repeated in its place.",
        "exit 2" };
    EXPECT_EQ(folder.withFolderHidden(windows.log), expected);
}

// The application runs the dialog of template 102 modally; `commands` are sent to it while it runs.
std::vector<std::string> runApplicationWith(std::vector<int> commands, int& exitCode)
{
    FakeWindowSystem windows;
    windows.whileModal = [&](DialogEvents& dialog) {
        for (const int command : commands)
            dialog.command(command);
    };
    const ConversionScript finished;
    CMarluneApp application(scriptedConverter(finished, windows.log));
    exitCode = application.InitInstance(windows);
    return windows.log;
}

TEST(DropWindow, CloseButtonEscAndCloseBoxEndTheProgramWithZero)
{
    // The CLOSE button sends cancelCommand; the Esc key and the close box send the same command.
    int exitCode = -1;
    const std::vector<std::string> log = runApplicationWith({ cancelCommand }, exitCode);
    const std::vector<std::string> expected { "runModalDialog 102", "setIcon icon128", "exit 0" };
    EXPECT_EQ(log, expected);
}

TEST(DropWindow, EnterClosesTheDialogAndTheApplicationEndsWithZero)
{
    int exitCode = -1;
    const std::vector<std::string> log = runApplicationWith({ okCommand }, exitCode);
    const std::vector<std::string> expected { "runModalDialog 102", "setIcon icon128", "endDialog 1" };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(exitCode, 0);
}

TEST(DropWindow, MinimisedWindowPaintsTheIconCentred)
{
    FakeWindowSystem windows;
    windows.minimised = true;
    windows.client = { 149, 80 };
    CMarluneDlg dialog(windows, scriptedConverter({}, windows.log));
    dialog.OnPaint(windows.surface);

    // x = (149 - 32 + 1) / 2, y = (80 - 32 + 1) / 2, rounded toward zero.
    const std::vector<std::string> expected { "eraseBackground", "drawIcon icon128 at 59,24" };
    EXPECT_EQ(windows.log, expected);
}

TEST(DropWindow, WindowThatIsNotMinimisedPaintsNothingOfItsOwn)
{
    FakeWindowSystem windows;
    CMarluneDlg dialog(windows, scriptedConverter({}, windows.log));
    dialog.OnPaint(windows.surface);
    EXPECT_TRUE(windows.log.empty());
}

TEST(DropWindow, DraggingTheMinimisedWindowShowsTheApplicationIcon)
{
    FakeWindowSystem windows;
    CMarluneDlg dialog(windows, scriptedConverter({}, windows.log));
    EXPECT_EQ(dialog.OnQueryDragIcon(), FakeWindowSystem::icon(128));
}

} // namespace
} // namespace marlune::test
