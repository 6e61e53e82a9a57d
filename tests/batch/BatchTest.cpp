// Batches through kestrafold's command line: which files of a tree are converted where, what is
// skipped or refused, the summary and the exit code; and the plan's order and refusals.
#include "batch/BatchPlan.h"
#include "common/FatalError.h"
#include "tests/testkit/CodedFrames.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <set>

namespace marlune {
namespace {

using namespace testkit;
namespace fs = std::filesystem;

// A DST file whose second frame fails its end check: converted, with a concealed frame.
std::string concealedFile()
{
    DstFile file;
    file.channelCount = 1;
    file.channelIds = { "C   " };
    file.frames = { codedMonoFrame(1), damagedMonoFrame(2) };
    return file.bytes();
}

// Every file below `root`, relative, with "/" between folders.
std::set<std::string> filesBelow(const fs::path& root)
{
    std::set<std::string> files;
    // Iterating over a folder that does not exist would throw; here it counts as holding no files.
    if (!fs::exists(root))
        return files;
    // The iterator does not descend into linked folders by default, so a file is listed under its
    // real path alone.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), root).string());
    return files;
}

class Batch : public testing::Test {
protected:
    Batch()
    {
        fs::create_directories(dir.path("in/sub/deeper"));
        dir.write("in/a.dff", twoPlainFrameFile(1));
        dir.write("in/b with space.dff", twoPlainFrameFile(3));
        dir.write("in/sub/c.dff", twoPlainFrameFile(5));
        dir.write("in/sub/deeper/d.dff", concealedFile());
        // The bytes ff and fe do not occur in UTF-8, so this name survives only if names are
        // handled as plain bytes.
        dir.write("in/name-\xff\xfe.dff", twoPlainFrameFile(7));
        // Well-formed DSDIFF, but its sound data is uncompressed DSD. The right extension is
        // therefore not enough to make a file an input for conversion.
        dir.write("in/plain.dff", form(properties(fsChunk(2822400) + chnlChunk(2) + cmprChunk("DSD ", "not compressed")) + chunk("DSD ", "ab")));
        dir.write("in/notes.txt", "liner notes\n");
        // Announces three frames and holds two, so the conversion fails after it has already
        // decoded some sound.
        DstFile cut;
        cut.announcedFrames = 3;
        cut.frames = { plainFrame(patternBytes(9408, 9)), plainFrame(patternBytes(9408, 10)) };
        dir.write("in/sub/damaged.dff", cut.bytes());
        // Following this link would convert the files of "sub" a second time, below "link to sub".
        fs::create_directory_symlink(dir.path("in/sub"), dir.path("in/link to sub"));
    }

    ConversionRun batch(std::vector<std::string> arguments) { return runConvert(arguments); }

    std::string in(const std::string& name) const { return dir.path("in/" + name).string(); }

    TempDir dir;
};

// The outputs expected from the whole tree, relative to the output folder. sub/damaged.dff is
// absent because its conversion fails, whether or not a test has removed it.
const std::set<std::string> convertedTree = { "a.dff", "b with space.dff", "name-\xff\xfe.dff", "sub/c.dff", "sub/deeper/d.dff" };

TEST_F(Batch, AFolderIsWalkedItsDstFilesConvertedTheRestSkippedInPathOrder)
{
    const std::string out = dir.path("out").string();
    const ConversionRun run = batch({ "-d", out, dir.path("in").string() });
    EXPECT_EQ(run.exitCode, 1) << "a file failed";
    EXPECT_EQ(filesBelow(out), convertedTree) << "no link followed, nothing but the outputs, no .part";

    // The files in the order of their paths, each with the lines of a single conversion.
    const std::vector<std::string> order = { "Input filename     : " + in("a.dff"), "Input filename     : " + in("b with space.dff"),
        "Input filename     : " + in("name-\xff\xfe.dff"), "Skipped " + in("notes.txt") + ": not a DSDIFF file with DST sound data.",
        "Skipped " + in("plain.dff") + ": not a DSDIFF file with DST sound data.", "Input filename     : " + in("sub/c.dff"),
        "Input filename     : " + in("sub/damaged.dff"), "Input filename     : " + in("sub/deeper/d.dff") };
    // Each search starts behind the previous match, so the lines must appear in this order and not
    // merely somewhere in the output.
    std::size_t at = 0;
    for (const std::string& line : order) {
        const std::size_t found = run.out.find(line, at);
        // Has to stop the test: adding to npos would wrap round and make the next search start at
        // a meaningless place.
        ASSERT_NE(found, std::string::npos) << line << "\n" << run.out;
        at = found + line.size();
    }
    EXPECT_NE(run.out.find("Output filename    : " + out + "/sub/c.dff\n"), std::string::npos) << "the output's name, not the .part";
    // The file with the concealed frame is among the 5 converted; the 2 skipped are notes.txt and
    // plain.dff.
    EXPECT_TRUE(run.out.ends_with("5 converted (1 with concealed frames), 1 failed, 2 skipped.\n")) << run.out;
    // Errors come in path order too, "damaged" before "deeper". Frames are counted from 0: frame 2
    // is the missing third one, frame 1 the second one of d.dff.
    EXPECT_EQ(run.err, "ERROR: No DSTF chunk where frame 2 should begin (the file announces 3 frames)!\n"
                       "ERROR: Arithmetic decoding error!\n"
                       "WARNING: 1 frame could not be decoded (the first is frame 1) and repeated the preceding frame in the output.\n");
    // FRM8 is the identifier that opens a DSDIFF file.
    EXPECT_TRUE(readFile(dir.path("out/a.dff")).substr(0, 4) == "FRM8");
}

TEST_F(Batch, ExistingOutputsAreSkippedUnlessForced)
{
    // A failed file would make the exit code 1 and hide the 2 that stands for concealed frames.
    fs::remove(dir.path("in/sub/damaged.dff"));
    const std::string out = dir.path("out").string();
    ASSERT_EQ(batch({ "-d", out, dir.path("in").string() }).exitCode, 2) << "concealed frames, nothing failed";

    // The 7 skipped are the five outputs that now exist and the two files without DST data.
    // Nothing is decoded, so no frame is concealed and the exit code drops from 2 to 0.
    const ConversionRun again = batch({ "-d", out, "-q", dir.path("in").string() });
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "0 converted (0 with concealed frames), 0 failed, 7 skipped.\n") << "quiet: the summary alone";
    EXPECT_EQ(again.err, "");

    // Forcing replaces the five outputs but has no effect on the two files that are not DST, which
    // stay skipped.
    const ConversionRun forced = batch({ "-f", "-d", out, dir.path("in").string() });
    EXPECT_EQ(forced.exitCode, 2);
    EXPECT_TRUE(forced.out.ends_with("5 converted (1 with concealed frames), 0 failed, 2 skipped.\n")) << forced.out;
    EXPECT_NE(batch({ "-d", out, dir.path("in/a.dff").string() }).out.find(
                  "Skipped " + in("a.dff") + ": " + out + "/a.dff exists (-f replaces it).\n"),
        std::string::npos);
}

TEST_F(Batch, AnOutputFolderInsideTheInputFolderIsNoInput)
{
    fs::remove(dir.path("in/sub/damaged.dff"));
    const std::string out = in("converted");
    // The first run creates the output folder within the input tree; only the second can come
    // across the files in it.
    ASSERT_EQ(batch({ "-d", out, dir.path("in").string() }).exitCode, 2);
    const ConversionRun again = batch({ "--force", "--output-dir", out, dir.path("in").string() });
    EXPECT_EQ(again.exitCode, 2);
    // Had the walk entered "converted", its five DSD files would have raised the number skipped
    // above 2. The long spellings of -f and -d are exercised here as well.
    EXPECT_TRUE(again.out.ends_with("5 converted (1 with concealed frames), 0 failed, 2 skipped.\n")) << again.out;
    EXPECT_EQ(filesBelow(out), convertedTree);
}

TEST_F(Batch, FilesNamedAreConvertedByNameAndToDsf)
{
    const std::string out = dir.path("out").string();
    // sub/c.dff is given twice, by name and through its folder, and both ways lead to c.dsf. That
    // must not be refused as two inputs for one output.
    const ConversionRun run = batch({ "--format", "dsf", "-d", out, in("sub/c.dff"), in("a.dff"), in("notes.txt"), dir.path("in/sub").string() });
    EXPECT_EQ(run.exitCode, 1) << "sub/damaged.dff fails";
    EXPECT_NE(run.out.find("Skipped " + in("notes.txt") + ": not a DSDIFF file with DST sound data.\n"), std::string::npos);
    // A file named and found in a folder counts once; a folder's files keep their paths below it.
    EXPECT_EQ(filesBelow(out), (std::set<std::string> { "a.dsf", "c.dsf", "deeper/d.dsf" }));
    // A DSF file opens with "DSD ", where DSDIFF would have FRM8, so the contents changed format
    // along with the extension.
    EXPECT_TRUE(readFile(dir.path("out/a.dsf")).substr(0, 4) == "DSD ");
}

// Two files called a.dff from different folders both map to a.dff in the output folder. The file
// named first has no conflict, yet it is not converted either: the whole plan is checked before
// any work starts.
TEST_F(Batch, InputsThatWouldMakeOneOutputAreRefusedBeforeAnythingIsConverted)
{
    fs::create_directory(dir.path("other"));
    dir.write("other/a.dff", twoPlainFrameFile(2));
    const std::string out = dir.path("out").string();
    const ConversionRun run = batch({ "-d", out, in("b with space.dff"), in("a.dff"), dir.path("other/a.dff").string() });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ERROR: " + in("a.dff") + " and " + dir.path("other/a.dff").string() + " would both be converted to " + out + "/a.dff!\n");
    // Not even the output folder is created for a refused plan.
    EXPECT_FALSE(fs::exists(out));
}

// -f permits replacing existing outputs, but must not extend to the inputs of the same run.
TEST_F(Batch, AnOutputThatIsAnInputIsRefused)
{
    // Converted in place, a file would become its own output.
    const ConversionRun run = batch({ "-f", "-d", dir.path("in").string(), in("a.dff"), in("b with space.dff") });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("ERROR: The output file is an input file: " + in("a.dff") + "\n"), std::string::npos) << run.err;
    // The input still has the bytes the fixture wrote.
    EXPECT_TRUE(readFile(in("a.dff")) == twoPlainFrameFile(1));
}

TEST(BatchOptions, FormsAndValuesThatAreWrong)
{
    const std::string usageStart = "\nUsage:\n";
    // Each message is expected at the very start of the error stream, directly followed by the
    // usage text. The row with in.dff ahead of -d shows that options have to come before the
    // names.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        { { "-d", "out" }, "ERROR: No file or folder to convert was named after the options!\n\n" },
        { { "-d", "out", "-i", "in.dff", "x" }, "ERROR: Use -i and -o for one file, or -d and the files and folders to convert, not both!\n\n" },
        { { "-d" }, "ERROR: No value for the output folder was entered!\n\n" },
        { { "-j", "0", "-i", "a", "-o", "b" }, "ERROR: -j takes a number of threads from 1 to 256!\n\n" },
        { { "--threads", "two" }, "ERROR: -j takes a number of threads from 1 to 256!\n\n" },
        { { "in.dff", "-d", "out" }, "Illegal option!\n" },
        { { "-d", "out", "-x" }, "Illegal option!\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ConversionRun run = runConvert(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.starts_with(c.message + usageStart)) << run.err;
    }
    // A missing path is no mistake in the form of the command, so the error stands alone, without
    // the usage text.
    const ConversionRun missing = runConvert({ "-d", "out", "/no/such/file.dff" });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "ERROR: No such file or folder: /no/such/file.dff\n");
    // --version takes effect as soon as it is read: the illegal -x behind it is not reported.
    const ConversionRun version = runConvert({ "--version", "-x" });
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("kestrafold (Marlune) ")) << version.out;
}

} // namespace
} // namespace marlune
