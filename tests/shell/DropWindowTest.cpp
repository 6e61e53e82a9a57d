#include "shell/MarluneApp.h"
#include "shell/MarluneDlg.h"

#include "common/FatalError.h"
#include "platform/DialogTemplate.h"

#include "FakeWindowSystem.h"
#include "tests/testkit/CodedFrames.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace marlune::test {
namespace {

using namespace testkit;

// What a stand-in converter reports, in this order, and the result it returns.
struct ConversionScript {
    // Played from front to back; an empty list makes a converter that reports nothing before it
    // returns.
    std::vector<ConversionProgress> progress;
    ConversionResult result;
};

// The text is kept exactly as given, surrounding line breaks included, because the cases check
// that the window strips them before showing the message.
ConversionResult failed(std::string errorText, Stream stream = Stream::standardError)
{
    ConversionResult result;
    result.exitCode = exitFailure;
    result.errorText = std::move(errorText);
    result.errorStream = stream;
    return result;
}

// Only the count reaches the message the window shows: concealed(2) gives "2 frames could not be
// decoded", while the 40 and the 3 appear in no expected line.
ConversionResult concealed(uint32_t count)
{
    ConversionResult result;
    result.exitCode = exitConcealed;
    result.framesWritten = 40;
    result.concealedFrames = count;
    result.firstConcealedFrame = 3;
    return result;
}

// Shares its exit code with concealed(), so the cases expect "exit 2" for both; the flag is what
// makes the window choose the other message. `concealedFrames` keeps its default here.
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
    // Both captures are references, so the script and the log must still exist whenever the
    // converter is called. Tests therefore declare them before the dialog that holds the
    // converter.
    return [&script, &log](const ConversionRequest& request) {
        log.push_back("convert " + request.inputName + " to " + request.outputName);
        // Progress is reported before the return, on the caller's own stack, which is why the
        // "progress" lines are expected between "convert" and "cursor arrow".
        for (const ConversionProgress& step : script.progress)
            request.progress(step);
        return script.result;
    };
}

// A DST file of three frames, not announced, whose second fails its end check: it converts with
// one concealed frame.
std::string fileWithConcealedFrame()
{
    // `announcedFrames` is left alone, so the total is unknown to the converter and the window's
    // progress reads "1/0", "2/0", "3/0".
    DstFile file;
    file.channelCount = 1;
    file.frames = { codedMonoFrame(0), damagedMonoFrame(1), codedMonoFrame(2) };
    return file.bytes();
}

// The files a drop can name, in a fresh folder; "missing.dff" is not there.
class DropFolder : public TempDir {
public:
    // Each file reaches a different verdict: good.dff is accepted, plain.dff is DSDIFF but not
    // DST, and notes.txt is not DSDIFF at all. The last two are expected to give the same message.
    DropFolder()
    {
        write("good.dff", dstFile());
        // The compression type "DSD " is what gets this file refused; the form and property chunks
        // around it are built as for other files.
        write("plain.dff", form(properties(fsChunk(2822400) + cmprChunk("DSD ", "not compressed")) + chunk("DSD ", "")));
        write("notes.txt", "not a DSDIFF file\n");
    }

    // "<dir>/good.dff" → the file's full name.
    std::wstring fullName(const std::string& name) const
    {
        // rfind with position 0 can match only at the start, so this is a prefix test, and
        // substr(6) drops the six characters of "<dir>/". A name without the prefix is widened
        // character by character, which suits plain ASCII only.
        return name.rfind("<dir>/", 0) == 0 ? path(name.substr(6)).wstring() : std::wstring(name.begin(), name.end());
    }

    // The folder's name in `lines` written as "<dir>", so that expected logs can be written down.
    std::vector<std::string> withFolderHidden(std::vector<std::string> lines) const
    {
        // One line can hold the folder more than once, as "convert <dir>/good.dff to
        // <dir>/out.dff" does, so the search repeats until nothing is found. It ends because the
        // replacement does not contain the folder's name.
        for (std::string& line : lines)
            for (std::size_t at; (at = line.find(path().string())) != std::string::npos;)
                line.replace(at, path().string().size(), "<dir>");
        return lines;
    }
};

// One row of the single-file table. File names here and in the answer start with "<dir>/" and are
// expanded by the test; the log is compared in its hidden form.
struct DropCase {
    const char* name;
    std::vector<std::string> droppedFiles;
    std::optional<std::string> saveAsAnswer; // nothing: the Save As dialog is cancelled
    // Plays only if the drop gets as far as converting; rows that are refused or cancelled leave
    // it empty.
    ConversionScript conversion;
    std::vector<std::string> expectedLog;
};

// GoogleTest prints a parameter through this operator when it finds one, so a failure names the
// case instead of dumping the struct's bytes. It must stay in the namespace of DropCase to be
// found.
std::ostream& operator<<(std::ostream& out, const DropCase& dropCase)
{
    return out << dropCase.name;
}

const std::string convertGood = "convert <dir>/good.dff to <dir>/out.dff";
// Serves two rows with different outcomes: as the Save As answer it ends like a cancelled dialog,
// as a dropped name it is refused before any dialog opens.
const std::string tooLongName = "<dir>/" + std::string(2600, 'n');

// A log without an "exit" line means that the window stays open for another drop. Refused files
// also lack "saveAs", since the input is checked before the user is asked for an output name.
std::vector<DropCase> dropCases()
{
    // Empty braces for the conversion mean no progress and a default result, which the window
    // reports as success. A "<dir>" inside an error text is never expanded: it goes through the
    // converter's result literally and so already matches the expected line. The texts with line
    // breaks around them, such as "\nError opening outputfile: <dir>/out.dff\n", are expected back
    // without these.
    return {
        { "accepted file is converted and ends the program with 0", { "<dir>/good.dff" }, "<dir>/out.dff", {},
            { "saveAs", "cursor wait", convertGood, "cursor arrow", "messageBox Marlune: Convert end.", "exit 0" } },
        { "output name without extension is taken as typed", { "<dir>/good.dff" }, "<dir>/out", {},
            { "saveAs", "cursor wait", "convert <dir>/good.dff to <dir>/out", "cursor arrow",
                "messageBox Marlune: Convert end.", "exit 0" } },
        { "frames' progress is shown while converting", { "<dir>/good.dff" }, "<dir>/out.dff", { { { 1, 2 }, { 2, 2 } }, {} },
            { "saveAs", "cursor wait", convertGood, "progress 1/2", "progress 2/2", "cursor arrow",
                "messageBox Marlune: Convert end.", "exit 0" } },
        { "file with plain DSD is refused, the window stays", { "<dir>/plain.dff" }, "<dir>/out.dff", {},
            { "messageBox Error: This file is not DST format file." } },
        { "file that is no DSDIFF file is refused", { "<dir>/notes.txt" }, "<dir>/out.dff", {},
            { "messageBox Error: This file is not DST format file." } },
        { "cancelled Save As, the window stays", { "<dir>/good.dff" }, std::nullopt, {},
            { "saveAs", "messageBox Error: GetSaveFileName failed." } },
        { "output name too long for the Save As buffer", { "<dir>/good.dff" }, tooLongName, {},
            { "saveAs", "messageBox Error: GetSaveFileName failed." } },
        { "file that cannot be opened: the file error is shown, the window stays", { "<dir>/missing.dff" }, "<dir>/out.dff", {},
            { "errorBox Error: The file\n<dir>/missing.dff\ncannot be read: No such file or directory." } },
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

// Runs one row: answer the dialog in advance, drop the files, compare the log. The fake must be
// set up first because OnDropFiles runs through to the end before it returns.
TEST_P(DropOnWindow, LogsItsCalls)
{
    const DropCase& dropCase = GetParam();
    const DropFolder folder;
    FakeWindowSystem windows;
    // Leaving the fake's answer unset is how a cancelled Save As is played.
    if (dropCase.saveAsAnswer)
        windows.saveAsAnswer = folder.fullName(*dropCase.saveAsAnswer);
    CMarluneDlg dialog(windows, scriptedConverter(dropCase.conversion, windows.log));

    std::vector<std::wstring> drop;
    for (const std::string& name : dropCase.droppedFiles)
        drop.push_back(folder.fullName(name));
    dialog.OnDropFiles(drop);

    // The folder's real name is replaced first, so the table can be written without knowing where
    // the folder lies.
    EXPECT_EQ(folder.withFolderHidden(windows.log), dropCase.expectedLog);
}

// The tests register as "Drops/DropOnWindow", apart from the plain tests below that use the suite
// name DropOnWindow. ValuesIn copies the rows, so the returned temporary may go.
INSTANTIATE_TEST_SUITE_P(Drops, DropOnWindow, testing::ValuesIn(dropCases()));

// Save As gets no answer, so the drop stops there; the fake has kept the request by then, and that
// is all this test looks at.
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
    // With this off, choosing the name of an existing file brings up no question from the dialog.
    EXPECT_FALSE(request.confirmOverwrite);
}

// Uses one dialog for both drops, so anything the refusal left behind would disturb the second.
// The log runs on across the two calls.
TEST(DropOnWindow, WindowTakesTheNextDropAfterARefusal)
{
    const DropFolder folder;
    FakeWindowSystem windows;
    // Set before both drops although only the second one asks: the expected log has a single
    // "saveAs".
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
    const DropFolder folder;
    folder.write("damaged.dff", fileWithConcealedFrame());
    FakeWindowSystem windows;
    windows.saveAsAnswer = folder.fullName("<dir>/out.dff");
    // The dialog gets the real `convert` here, so the progress lines and the count come from
    // decoding the file.
    CMarluneDlg dialog(windows, convert);
    dialog.OnDropFiles({ folder.fullName("<dir>/damaged.dff") });

    // The damaged second frame still counts as progress. The total is 0 because the file announces
    // no frame count, and the exit code is 2 although an output was written.
    const std::vector<std::string> expected { "saveAs", "cursor wait", "progress 1/0", "progress 2/0", "progress 3/0",
        "cursor arrow", "messageBox Marlune: Convert end.\n1 frame could not be decoded; the frame before it was repeated in its place.",
        "exit 2" };
    EXPECT_EQ(folder.withFolderHidden(windows.log), expected);
}

// For one file, the name typed in Save As picks the format, whatever the window's choice for
// several files.
TEST(DropOnWindow, OneFilesFormatIsPickedByTheNameTypedInSaveAs)
{
    // Case does not matter, and only the last extension counts: "out.dsf.dff" is DSDIFF. "dsf" has
    // no dot, so it is a bare name rather than an extension and also falls to DSDIFF.
    const struct {
        const char* name;
        OutputFormat format;
    } names[] = {
        { "out.dsf", OutputFormat::dsf },
        { "out.DSF", OutputFormat::dsf },
        { "out.Dsf", OutputFormat::dsf },
        { "out.dff", OutputFormat::dsdiff },
        { "out.dsf.dff", OutputFormat::dsdiff },
        { "dsf", OutputFormat::dsdiff },
    };
    const DropFolder folder;
    for (const auto& [name, format] : names) {
        SCOPED_TRACE(name);
        // A new fake for each name keeps settings and log of one round out of the next.
        FakeWindowSystem windows;
        windows.saveAsAnswer = folder.fullName("<dir>/" + std::string(name));
        // Starts empty so that a drop which never reaches the converter fails the comparison
        // instead of matching a default format.
        std::optional<OutputFormat> requested;
        CMarluneDlg dialog(windows, [&](const ConversionRequest& request) {
            requested = request.format;
            return ConversionResult {};
        });
        // The window is first set to the opposite format. If its choice were used for a single
        // file, every row would fail.
        dialog.OnFormatClicked(format == OutputFormat::dsf ? IDC_FORMAT_DSDIFF : IDC_FORMAT_DSF);
        dialog.OnDropFiles({ folder.fullName("<dir>/good.dff") });
        EXPECT_EQ(requested, format);
    }
}

// Several files or a folder dropped: a tree of albums, converted for real into <dir>/out.
class AlbumFolder : public DropFolder {
public:
    // Builds the tree that the batch rows refer to; a change here changes their counts, file order
    // and expected outputs.
    AlbumFolder()
    {
        // Creates "album" on the way, so the writes below find their folders.
        std::filesystem::create_directories(path("album/cd2"));
        std::filesystem::create_directories(path("other"));
        write("album/1.dff", twoPlainFrameFile(1));
        write("album/2.dff", twoPlainFrameFile(3));
        write("album/cd2/3.dff", twoPlainFrameFile(5));
        // This file and plain.dff below hold no DST sound; they are the "2 skipped" when the album
        // folder is dropped.
        write("album/notes.txt", "liner notes\n");
        write("album/plain.dff", readFile(path("plain.dff")));
        // Has the same file name as album/1.dff, so converting both into one folder would need the
        // same output name.
        write("other/1.dff", twoPlainFrameFile(7));
        write("concealed.dff", fileWithConcealedFrame());
        DstFile cut; // announces three frames, holds two: fails after them
        cut.announcedFrames = 3;
        cut.frames = { plainFrame(patternBytes(9408, 9)), plainFrame(patternBytes(9408, 10)) };
        write("damaged.dff", cut.bytes());
    }

    // Every file below <dir>/out, by its path there, with its first four bytes.
    std::map<std::string, std::string> outputs() const
    {
        std::map<std::string, std::string> files;
        // Rows that stop before converting leave no "out" folder; they get an empty map, where
        // iterating would throw.
        if (std::filesystem::exists(path("out")))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path("out")))
                if (entry.is_regular_file())
                    files[std::filesystem::relative(entry.path(), path("out")).string()] = readFile(entry.path()).substr(0, 4);
        return files;
    }
};

// One row of the table for several files or a folder. Besides the log it states what is on disk
// afterwards, so a skipped output must be listed with its old content.
struct BatchDropCase {
    const char* name;
    std::vector<std::string> droppedFiles;
    std::optional<std::string> folderAnswer; // nothing: the folder chooser is cancelled
    OutputFormat format;                      // chosen in the window before the drop
    std::vector<std::string> existingOutputs; // below <dir>/out, holding "old!"
    bool replaceAnswer;                       // the answer to the question about them
    std::vector<std::string> expectedLog;
    std::map<std::string, std::string> expectedOutputs; // below <dir>/out: the first four bytes
};

std::ostream& operator<<(std::ostream& out, const BatchDropCase& dropCase)
{
    return out << dropCase.name;
}

const std::string chooseFolder = "chooseFolder Convert into folder";

// The control's number comes from the resource constant, so the expected text follows it:
// fileLine(2, 3) ends in ": File 2 of 3".
std::string fileLine(int index, int count)
{
    return "text " + std::to_string(IDC_FILE_LINE) + ": File " + std::to_string(index) + " of " + std::to_string(count);
}

// The lines of converting file `index` of `count`, a file of two announced frames.
std::vector<std::string> twoFramesOf(int index, int count)
{
    return { fileLine(index, count), "progress 1/2", "progress 2/2" };
}

// `parts` one after the other.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> lines;
    for (const std::vector<std::string>& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

// Files are converted in path order, not in the order dropped: the row with damaged, concealed and
// album/1 expects album/1 first (two announced frames), then concealed ("1/0"), then damaged
// ("1/3"). The exit code is 1 if any file failed, else 2 if any has concealed frames, else 0, so
// that same row, with one of each, ends with 1.
std::vector<BatchDropCase> batchDropCases()
{
    const std::string dsdiff = "FRM8";
    const std::string dsf = "DSD ";
    const std::string old = "old!";
    // Skipped outputs keep their place in the numbering: with 1.dff and 2.dff present, the only
    // conversion reads "File 3 of 3". Its summary counts 4 skipped, those two plus notes.txt and
    // plain.dff. The two refusals differ: outputs equal to their inputs count as failures and end
    // the program with 1, while two inputs for one output stop the drop before the cursor changes
    // and leave the window open.
    return {
        { "two files: converted in turn into the chosen folder", { "<dir>/album/2.dff", "<dir>/album/1.dff" }, "<dir>/out",
            OutputFormat::dsdiff, {}, false,
            joined({ { chooseFolder, "cursor wait" }, twoFramesOf(1, 2), twoFramesOf(2, 2),
                { "cursor arrow", "messageBox Marlune: 2 converted (0 with concealed frames), 0 failed, 0 skipped.", "exit 0" } }),
            { { "1.dff", dsdiff }, { "2.dff", dsdiff } } },
        { "two files as DSF, the format chosen in the window", { "<dir>/album/1.dff", "<dir>/album/2.dff" }, "<dir>/out",
            OutputFormat::dsf, {}, false,
            joined({ { "setting batchFormat = dsf", chooseFolder, "cursor wait" }, twoFramesOf(1, 2), twoFramesOf(2, 2),
                { "cursor arrow", "messageBox Marlune: 2 converted (0 with concealed frames), 0 failed, 0 skipped.", "exit 0" } }),
            { { "1.dsf", dsf }, { "2.dsf", dsf } } },
        { "a folder: its DST files in path order, sub-folders kept, the other files skipped", { "<dir>/album" }, "<dir>/out",
            OutputFormat::dsdiff, {}, false,
            joined({ { chooseFolder, "cursor wait" }, twoFramesOf(1, 3), twoFramesOf(2, 3), twoFramesOf(3, 3),
                { "cursor arrow", "messageBox Marlune: 3 converted (0 with concealed frames), 0 failed, 2 skipped.", "exit 0" } }),
            { { "1.dff", dsdiff }, { "2.dff", dsdiff }, { "cd2/3.dff", dsdiff } } },
        { "cancelled folder chooser: nothing converted, the window stays", { "<dir>/album" }, std::nullopt, OutputFormat::dsdiff, {},
            false, { chooseFolder }, {} },
        { "an existing output replaced", { "<dir>/album/1.dff", "<dir>/album/2.dff" }, "<dir>/out", OutputFormat::dsdiff,
            { "1.dff" }, true,
            joined({ { chooseFolder,
                         "question Marlune: 1 of the output files exists already in that folder.\nReplace it, or skip its input? "
                         "[Replace] [Skip]",
                         "cursor wait" },
                twoFramesOf(1, 2), twoFramesOf(2, 2),
                { "cursor arrow", "messageBox Marlune: 2 converted (0 with concealed frames), 0 failed, 0 skipped.", "exit 0" } }),
            { { "1.dff", dsdiff }, { "2.dff", dsdiff } } },
        { "existing outputs skipped, counted with the files that hold no DST", { "<dir>/album" }, "<dir>/out", OutputFormat::dsdiff,
            { "1.dff", "2.dff" }, false,
            joined({ { chooseFolder,
                         "question Marlune: 2 of the output files exist already in that folder.\nReplace them, or skip their inputs? "
                         "[Replace] [Skip]",
                         "cursor wait" },
                twoFramesOf(3, 3),
                { "cursor arrow", "messageBox Marlune: 1 converted (0 with concealed frames), 0 failed, 4 skipped.", "exit 0" } }),
            { { "1.dff", old }, { "2.dff", old }, { "cd2/3.dff", dsdiff } } },
        { "outputs that would be their inputs: refused, without a question", { "<dir>/album/1.dff", "<dir>/album/2.dff" }, "<dir>/album",
            OutputFormat::dsdiff, {}, true,
            { chooseFolder, "cursor wait", "cursor arrow", "messageBox Marlune: 0 converted (0 with concealed frames), 2 failed, 0 skipped.",
                "exit 1" },
            {} },
        { "two inputs for one output: refused before converting, the window stays", { "<dir>/album/1.dff", "<dir>/other/1.dff" },
            "<dir>/out", OutputFormat::dsdiff, {}, false,
            { chooseFolder,
                "errorBox Error: ERROR: <dir>/album/1.dff and <dir>/other/1.dff would both be converted to <dir>/out/1.dff!" },
            {} },
        { "concealed frames end the program with 2", { "<dir>/concealed.dff", "<dir>/album/1.dff" }, "<dir>/out",
            OutputFormat::dsdiff, {}, false,
            joined({ { chooseFolder, "cursor wait" }, twoFramesOf(1, 2), { fileLine(2, 2), "progress 1/0", "progress 2/0", "progress 3/0" },
                { "cursor arrow", "messageBox Marlune: 2 converted (1 with concealed frames), 0 failed, 0 skipped.", "exit 2" } }),
            { { "1.dff", dsdiff }, { "concealed.dff", dsdiff } } },
        { "a failed file ends the program with 1 and leaves no output", { "<dir>/damaged.dff", "<dir>/concealed.dff", "<dir>/album/1.dff" },
            "<dir>/out", OutputFormat::dsdiff, {}, false,
            joined({ { chooseFolder, "cursor wait" }, twoFramesOf(1, 3), { fileLine(2, 3), "progress 1/0", "progress 2/0", "progress 3/0" },
                { fileLine(3, 3), "progress 1/3", "progress 2/3" }, // the third frame is missing
                { "cursor arrow", "messageBox Marlune: 2 converted (1 with concealed frames), 1 failed, 0 skipped.", "exit 1" } }),
            { { "1.dff", dsdiff }, { "concealed.dff", dsdiff } } },
    };
}

class SeveralFilesOnWindow : public testing::TestWithParam<BatchDropCase> {};

// Runs one row against real files, with all answers given to the fake before the drop.
TEST_P(SeveralFilesOnWindow, AreConvertedInTurnWithASummary)
{
    const BatchDropCase& dropCase = GetParam();
    const AlbumFolder folder;
    // The "out" folder is made beforehand only for rows with old outputs; in the others the
    // conversion has to create it. Creating it again for a second name does nothing.
    for (const std::string& name : dropCase.existingOutputs) {
        std::filesystem::create_directories(folder.path("out"));
        folder.write("out/" + name, "old!");
    }
    FakeWindowSystem windows;
    if (dropCase.folderAnswer)
        windows.folderAnswer = folder.fullName(*dropCase.folderAnswer);
    // True stands for Replace and false for Skip. Rows that expect no "question" line carry a
    // value that is not used.
    windows.questionAnswer = dropCase.replaceAnswer;
    // Several files, or a single folder, must not go through the converter given to the dialog, so
    // this one throws if it is called. The return type is spelled out because a body that only
    // throws would be deduced as void and not fit Converter.
    CMarluneDlg dialog(windows, [](const ConversionRequest&) -> ConversionResult { throw std::logic_error("one file's converter"); });
    // A click is logged as a setting. DSDIFF rows skip it, relying on DSDIFF being the choice when
    // no setting is kept, so their logs start with the folder chooser.
    if (dropCase.format == OutputFormat::dsf)
        dialog.OnFormatClicked(IDC_FORMAT_DSF);

    std::vector<std::wstring> drop;
    for (const std::string& name : dropCase.droppedFiles)
        drop.push_back(folder.fullName(name));
    dialog.OnDropFiles(drop);

    EXPECT_EQ(folder.withFolderHidden(windows.log), dropCase.expectedLog);
    // Checked apart from the log, since the summary alone would not show a file that was
    // overwritten or left half written.
    EXPECT_EQ(folder.outputs(), dropCase.expectedOutputs) << "the outputs, and no .part left";
}

INSTANTIATE_TEST_SUITE_P(Drops, SeveralFilesOnWindow, testing::ValuesIn(batchDropCases()));

// The application runs the dialog of template 102 modally, started with `arguments` after the
// program's name; `commands` are sent to the dialog while it runs. Returns InitInstance's result.
int runApplication(FakeWindowSystem& windows, const std::vector<int>& commands, std::vector<const char*> arguments = {})
{
    // The commands are read by reference, which works because the dialog runs and ends inside
    // InitInstance, before this function returns.
    windows.whileModal = [&](DialogEvents& dialog) {
        for (const int command : commands)
            dialog.command(command);
    };
    const ConversionScript finished;
    CMarluneApp application(scriptedConverter(finished, windows.log));
    // Argument lists start with the program's name, so callers pass only what follows it.
    arguments.insert(arguments.begin(), "marlune");
    // Has to come before InitInstance, which passes the parsed files on to the window once it is
    // shown.
    application.ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
    return application.InitInstance(windows);
}

const std::string checkDsdiff = "check " + std::to_string(IDC_FORMAT_DSDIFF);
const std::string checkDsf = "check " + std::to_string(IDC_FORMAT_DSF);

TEST(DropWindow, CloseButtonEscAndCloseBoxEndTheProgramWithZero)
{
    // The CLOSE button sends cancelCommand; the Esc key and the close box send the same command.
    FakeWindowSystem windows;
    // The result is not looked at: closing this way asks the window system to exit, and the "exit
    // 0" line is the proof.
    runApplication(windows, { cancelCommand });
    const std::vector<std::string> expected { "runModalDialog 102", "setIcon icon128", checkDsdiff, "exit 0" };
    EXPECT_EQ(windows.log, expected);
}

TEST(DropWindow, EnterClosesTheDialogAndTheApplicationEndsWithZero)
{
    FakeWindowSystem windows;
    // Unlike cancelling, Enter ends only the dialog, with result 1, and logs no "exit"; the 0 is
    // what InitInstance returns afterwards.
    EXPECT_EQ(runApplication(windows, { okCommand }), 0);
    const std::vector<std::string> expected { "runModalDialog 102", "setIcon icon128", checkDsdiff, "endDialog 1" };
    EXPECT_EQ(windows.log, expected);
}

// The format for several files: the one kept from the last run is checked when the window opens
// (DSDIFF when none is kept, or one the program does not know), and a click keeps the new one.
TEST(DropWindow, FormatChoiceIsKeptBetweenRuns)
{
    // The unknown value "wav" must behave like no value at all: DSDIFF is checked and no
    // correction is written back.
    const struct {
        std::optional<std::wstring> kept;
        std::string checked;
    } cases[] = {
        { std::nullopt, checkDsdiff },
        { L"dff", checkDsdiff },
        { L"dsf", checkDsf },
        { L"wav", checkDsdiff },
    };
    for (const auto& [kept, checked] : cases) {
        SCOPED_TRACE(checked);
        FakeWindowSystem windows;
        if (kept)
            windows.settings[L"batchFormat"] = *kept;
        // Clicks go both ways, so each format is seen being stored. A click writes even when it
        // repeats the kept value: with "dsf" kept, the first click still logs "setting batchFormat
        // = dsf".
        runApplication(windows, { IDC_FORMAT_DSF, IDC_FORMAT_DSDIFF, IDC_FORMAT_DSF, cancelCommand });
        const std::vector<std::string> expected { "runModalDialog 102", "setIcon icon128", checked, "setting batchFormat = dsf",
            "setting batchFormat = dff", "setting batchFormat = dsf", "exit 0" };
        EXPECT_EQ(windows.log, expected);
    }
}

// `marlune FILE...`: the files come to the window as a drop of their own once it is shown.
TEST(DropWindow, FilesOnTheCommandLineAreDroppedOnTheWindow)
{
    const AlbumFolder folder;
    // Named strings, because the argument list holds only pointers to their characters and these
    // must stay valid throughout the run.
    const std::string first = folder.path("album/1.dff").string();
    const std::string second = folder.path("album/2.dff").string();
    FakeWindowSystem windows;
    windows.folderAnswer = folder.fullName("<dir>/out");
    // No commands are sent; the posted files alone carry the run through to its exit.
    runApplication(windows, {}, { first.c_str(), second.c_str() });

    // The files are posted after the format is checked and then take the same path as a drop by
    // hand, down to the folder chooser and the summary.
    const std::vector<std::string> expected = joined({ { "runModalDialog 102", "setIcon icon128", checkDsdiff,
                                                           "postDroppedFiles <dir>/album/1.dff <dir>/album/2.dff", chooseFolder, "cursor wait" },
        twoFramesOf(1, 2), twoFramesOf(2, 2),
        { "cursor arrow", "messageBox Marlune: 2 converted (0 with concealed frames), 0 failed, 0 skipped.", "exit 0" } });
    EXPECT_EQ(folder.withFolderHidden(windows.log), expected);
}

TEST(DropWindow, MinimisedWindowPaintsTheIconCentred)
{
    FakeWindowSystem windows;
    windows.minimised = true;
    // One size of each kind: 149 - 32 + 1 = 118 halves exactly to 59, while 80 - 32 + 1 = 49 has
    // to be rounded down to 24.
    windows.client = { 149, 80 };
    CMarluneDlg dialog(windows, scriptedConverter({}, windows.log));
    dialog.OnPaint(windows.surface);

    // x = (149 - 32 + 1) / 2, y = (80 - 32 + 1) / 2, rounded toward zero.
    const std::vector<std::string> expected { "eraseBackground", "drawIcon icon128 at 59,24" };
    EXPECT_EQ(windows.log, expected);
}

// An empty log also means that the background was not erased, which the minimised window does
// before it draws its icon.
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
    // Icon 128 is also the one the dialog sets when it opens, logged as "icon128".
    EXPECT_EQ(dialog.OnQueryDragIcon(), FakeWindowSystem::icon(128));
}

} // namespace
} // namespace marlune::test
