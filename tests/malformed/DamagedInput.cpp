/*
 * Builds the outcomes that damaged files are held to and runs the converter against them. The
 * small builders fill an Expected with exit code, message, stream and remains, and the test cases
 * combine one of them with the bytes of a damaged file. expectConversion then writes those bytes
 * to a temporary directory, converts them and compares exit code and messages first, the output
 * file last. The expected output is assembled from a header image and the DSD of the listed
 * frames, so it does not depend on what the converter wrote.
 */
#include "tests/malformed/DamagedInput.h"

#include "driver/Conversion.h"
#include "dsdiff/Chunk.h"
#include "dsdiff/DsdOutputWriter.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace marlune::malformed {

namespace {

// The expected message with "%s" standing for the input's name.
std::string messageFor(const std::string& expected, const std::string& input)
{
    const std::size_t name = expected.find("%s");
    return name == std::string::npos ? expected : expected.substr(0, name) + input + expected.substr(name + 2);
}

std::string lastLine(const std::string& text)
{
    if (text.empty())
        return text;
    // The search starts before the final character, so a closing newline does not count as the
    // start of a line: in "a\nb\n" it finds index 1 and returns "b\n", newline included.
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return start == std::string::npos ? text : text.substr(start + 1);
}

} // namespace

Expected nothingLeft(std::string message, Stream stream)
{
    return { exitFailure, std::move(message), stream, Remains::nothing, {} };
}

Expected incomplete(std::string message, std::vector<int> frames, Stream stream)
{
    return { exitFailure, std::move(message), stream, Remains::incomplete, std::move(frames) };
}

Expected complete(std::vector<int> frames)
{
    return { exitSuccess, "", Stream::standardError, Remains::complete, std::move(frames) };
}

// One error line for each concealed frame comes first, then a single warning that sums them up.
// The text must match standard error as a whole, so order and plural count.
Expected concealed(std::vector<int> frames, int concealedCount, int firstConcealed)
{
    std::string message;
    for (int i = 0; i < concealedCount; ++i)
        message += "ERROR: Arithmetic decoding error!\n";
    message += "WARNING: " + std::to_string(concealedCount) + (concealedCount == 1 ? " frame" : " frames")
        + " could not be decoded (the first is frame " + std::to_string(firstConcealed)
        + ") and repeated the preceding frame in the output.\n";
    return { exitConcealed, message, Stream::standardError, Remains::complete, std::move(frames) };
}

Expected endedEarly(std::vector<int> frames, uint64_t offset)
{
    // Frames count from 0, so the number of frames kept is also the index of the first missing
    // one: {0, 1} ends early at frame 2.
    std::string message = "WARNING: The DST sound data ends early, at frame " + std::to_string(frames.size())
        + " (file offset " + std::to_string(offset) + "): the output holds the frames before it.\n";
    return { exitConcealed, message, Stream::standardError, Remains::complete, std::move(frames) };
}

std::vector<int> firstFrames(int count)
{
    std::vector<int> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(i);
    return frames;
}

std::string patched(std::string file, std::size_t offset, const std::string& bytes)
{
    // As many bytes are replaced as are put in, so while the patch lies inside the file its length
    // and all chunk offsets stay as they were.
    file.replace(offset, bytes.size(), bytes);
    return file;
}

void expectConversion(const std::string& fileBytes, const Expected& expected,
    const std::vector<std::string>& dsdFrames, int channelCount)
{
    testkit::TempDir dir;
    const std::string input = dir.path("damaged.dff").string();
    const std::string output = dir.path("out.dff").string();
    testkit::writeFile(input, fileBytes);
    // The sound's path alone: the metadata kept behind the sound has damage cases of its own.
    const testkit::ConversionRun run = testkit::runConvert({ "-i", input, "-o", output, "--no-metadata" });

    EXPECT_EQ(run.exitCode, expected.exitCode) << "standard output:\n" << run.out << "standard error:\n" << run.err;
    // Success must leave standard error empty. A message on standard output is compared by its
    // last line only, since other output may stand before it.
    if (expected.exitCode == exitSuccess)
        EXPECT_EQ(run.err, "");
    else if (expected.stream == Stream::standardError)
        EXPECT_EQ(run.err, messageFor(expected.message, input));
    else
        EXPECT_EQ(lastLine(run.out), messageFor(expected.message, input)) << run.out;

    if (expected.remains == Remains::nothing) {
        EXPECT_FALSE(std::filesystem::exists(output)) << "an output was created";
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(output)) << "no output";
    std::string sound;
    for (const int frame : expected.frames)
        sound += dsdFrames.at(static_cast<std::size_t>(frame));
    std::string header = dsdHeaderImage(channelCount, 64);
    if (expected.remains == Remains::complete) {
        // The size at offset 4 leaves out the 12 bytes of its own ID and size field; the header's
        // last 8 bytes hold the size of the sound. With a stereo header of 130 bytes and three
        // frames of 9408, these are 28342 and 28224.
        header.replace(4, 8, testkit::bigEndianBytes(8, header.size() + sound.size() - 12));
        header.replace(header.size() - 8, 8, testkit::bigEndianBytes(8, sound.size()));
    }
    const std::string left = testkit::readFile(output);
    EXPECT_EQ(left.size(), header.size() + sound.size());
    EXPECT_TRUE(left.substr(0, header.size()) == header) << "the header's sizes";
    EXPECT_TRUE(left.substr(header.size()) == sound) << "the frames";
}

} // namespace marlune::malformed
