#include "tests/malformed/DamagedInput.h"

#include "driver/Conversion.h"
#include "dsdiff/DsdOutputWriter.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace marlune::malformed {

namespace {

// A stream handle as printf's %p prints it with the C library: 0x55d0c8a4e2a0, or (nil).
bool isPrintedHandle(const std::string& text)
{
    if (text == "(nil)")
        return true;
    return text.size() > 2 && text.compare(0, 2, "0x") == 0
        && std::all_of(text.begin() + 2, text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool matchesMessage(const std::string& text, const std::string& expected)
{
    const std::size_t handle = expected.find("%p");
    if (handle == std::string::npos)
        return text == expected;
    const std::string before = expected.substr(0, handle);
    const std::string after = expected.substr(handle + 2);
    return text.size() > before.size() + after.size() && text.compare(0, before.size(), before) == 0
        && text.compare(text.size() - after.size(), after.size(), after) == 0
        && isPrintedHandle(text.substr(before.size(), text.size() - before.size() - after.size()));
}

std::string lastLine(const std::string& text)
{
    if (text.empty())
        return text;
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

std::vector<int> firstFrames(int count)
{
    std::vector<int> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(i);
    return frames;
}

std::string patched(std::string file, std::size_t offset, const std::string& bytes)
{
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
    const testkit::ConversionRun run = testkit::runConvert({ "-i", input, "-o", output });

    EXPECT_EQ(run.exitCode, expected.exitCode) << "standard output:\n" << run.out << "standard error:\n" << run.err;
    if (expected.exitCode == exitSuccess)
        EXPECT_EQ(run.err, "");
    else if (expected.stream == Stream::standardError)
        EXPECT_TRUE(matchesMessage(run.err, expected.message)) << run.err;
    else
        EXPECT_TRUE(matchesMessage(lastLine(run.out), expected.message)) << run.out;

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
        header.replace(4, 8, testkit::bigEndianBytes(8, header.size() + sound.size() - 12));
        header.replace(header.size() - 8, 8, testkit::bigEndianBytes(8, sound.size()));
    }
    const std::string left = testkit::readFile(output);
    EXPECT_EQ(left.size(), header.size() + sound.size());
    EXPECT_TRUE(left.substr(0, header.size()) == header) << "the header's sizes";
    EXPECT_TRUE(left.substr(header.size()) == sound) << "the frames";
}

} // namespace marlune::malformed
