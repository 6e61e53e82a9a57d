// Whole conversions on 1, 2 and 8 threads: the same output bytes, messages, exit code and progress,
// whatever goes wrong where in the file.
#include "driver/Conversion.h"
#include "driver/FrameDecoding.h"
#include "dsdiff/DsdOutputWriter.h"
#include "encoder/FrameEncoder.h"
#include "tests/testkit/DsdMaterial.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace marlune {
namespace {

using testkit::asString;

// One channel with one segment, one filter and one table. The 128 coefficients alternate in sign
// while shrinking: 200, -199, 198 and so on to -73. The channel count is not set here, so the
// description relies on its default being one channel.
FrameDescription monoFrame()
{
    FrameDescription frame;
    frame.filterSegmentation = {true, 1, {{}}};
    frame.filterMapping = {true, {{0}}};
    FilterDescription filter;
    for (int32_t k = 0; k < 128; ++k)
        filter.coefficients.push_back((k % 2 ? -1 : 1) * (200 - k));
    frame.filters = {filter};
    frame.ptables = {{{90, 70, 50, 30, 20, 10, 5, 2}, {}}};
    return frame;
}

// Everything a caller can observe of a conversion. The defaulted comparison covers each member, so
// a new one is compared between thread counts without further code.
struct Converted {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::string output;
    std::vector<uint32_t> progress;

    bool operator==(const Converted&) const = default;
};

class ParallelConversion : public testing::Test {
protected:
    // Converts `input`, which the test must have written before, and collects the result in one
    // value. Each run overwrites the same output file, so its bytes are read back before the next
    // run starts.
    Converted convertOn(unsigned threads)
    {
        std::ostringstream out;
        std::ostringstream err;
        Converted run;
        // Taken before the conversion so that the callback can compare against it. Progress has to
        // arrive on this thread, which is also why `run.progress` can grow without a lock.
        const auto caller = std::this_thread::get_id();
        ConversionRequest request;
        request.inputName = input;
        request.outputName = output;
        request.threadCount = threads;
        request.progress = [&](const ConversionProgress& done) {
            EXPECT_EQ(std::this_thread::get_id(), caller) << "progress off the calling thread";
            run.progress.push_back(done.framesDone);
        };
        request.out = &out;
        request.err = &err;
        run.exitCode = convert(request).exitCode;
        run.out = out.str();
        run.err = err.str();
        run.output = testkit::readFile(output);
        return run;
    }

    // Declared before the names, whose initialisers use it.
    testkit::TempDir dir;
    std::string input = dir.path("in.dff").string();
    std::string output = dir.path("out.dff").string();
};

TEST_F(ParallelConversion, EveryThreadCountGivesTheSameConversion)
{
    // Twelve frames: DST-coded and plain, damaged ones (the first, two in a row), and a last frame
    // that is malformed or cut short by the end of the file.
    std::vector<std::vector<uint8_t>> dsd;
    for (uint32_t seed = 0; seed < 12; ++seed)
        dsd.push_back(testkit::sigmaDeltaFrame(1, 4704, seed));
    const auto coded = [&](int frame) { return asString(encodeFrame(monoFrame(), dsd[frame])); };
    // The four bytes behind a complete frame make its end check fail, so it is concealed rather
    // than refused.
    const auto damaged = [&](int frame) { return coded(frame) + "\xFF\xFF\xFF\xFF"; };
    // Frames 0, 4, 5 and 9 are damaged and frame 2 is plain. Frame 0 has no predecessor to repeat,
    // and frame 5 must repeat frame 3, because frame 4 is damaged as well.
    std::vector<std::string> frames = {damaged(0), coded(1), asString(encodePlainFrame(dsd[2])), coded(3), damaged(4),
        damaged(5), coded(6), coded(7), coded(8), damaged(9), coded(10), coded(11)};

    // In the last case the file holds two errors, a malformed frame 8 and a cut in frame 11. The
    // earlier one in file order must be reported, even if another thread meets the cut first. Only
    // the end of the error text is given, since the damaged frames put other messages before it.
    const struct {
        const char* name;
        int lastFrame; // replaces frame 11: -1 keeps it
        std::string replacement;
        std::size_t cutBytes; // taken off the end of the file
        int exitCode;
        std::string errTail;
    } cases[] = {
        {"concealed frames only", -1, "", 0, exitConcealed, "(the first is frame 0) and repeated the preceding frame in the output.\n"},
        {"malformed frame", 7, "\x03\x01", 0, exitFailure, "ERROR: Illegal stuffing pattern in frame 7!\n"},
        {"file cut short", -1, "", 100, exitFailure, "ERROR: DSTF chunk cut short by the end of the file in frame 11!\n"},
        {"malformed before cut short", 8, "\x01", 100, exitFailure, "ERROR: Illegal stuffing pattern in frame 8!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::DstFile file;
        file.channelCount = 1;
        // A copy for each case, so a replaced frame does not carry over to the next one.
        file.frames = frames;
        if (c.lastFrame >= 0)
            file.frames[static_cast<std::size_t>(c.lastFrame)] = c.replacement;
        std::string bytes = file.bytes();
        bytes.resize(bytes.size() - c.cutBytes);
        testkit::writeFile(input, bytes);

        const Converted one = convertOn(1);
        EXPECT_EQ(one.exitCode, c.exitCode);
        // Must stop the test if it fails: the sizes are unsigned, and the subtraction below would
        // wrap around for a shorter text.
        ASSERT_GE(one.err.size(), c.errTail.size());
        EXPECT_EQ(one.err.substr(one.err.size() - c.errTail.size()), c.errTail) << one.err;
        // The single-threaded run is checked against fixed values and then serves as the measure
        // for the others. This includes failures, where the partial output and the progress up to
        // the error must agree too.
        for (const unsigned threads : {2u, 8u})
            EXPECT_EQ(convertOn(threads), one) << threads << " threads";
    }
}

TEST_F(ParallelConversion, ConcealedFramesRepeatTheLastDecodedFrameInFileOrder)
{
    std::vector<std::vector<uint8_t>> dsd;
    for (uint32_t seed = 0; seed < 20; ++seed)
        dsd.push_back(testkit::sigmaDeltaFrame(1, 4704, seed));
    testkit::DstFile file;
    file.channelCount = 1;
    file.announcedFrames = 20;
    for (int frame = 0; frame < 20; ++frame) {
        auto coded = encodeFrame(monoFrame(), dsd[static_cast<std::size_t>(frame)]);
        // Frames 1, 4, 7 and so on up to 19 stay good and the other 13 are damaged. Good frames
        // are thus separated by two damaged ones.
        if (frame % 3 != 1)
            coded.insert(coded.end(), {0xFF, 0xFF});
        file.frames.push_back(asString(coded));
    }
    testkit::writeFile(input, file.bytes());

    const Converted run = convertOn(8);
    EXPECT_EQ(run.exitCode, exitConcealed);
    const std::size_t header = dsdHeaderImage(1, 64).size();
    ASSERT_EQ(run.output.size(), header + 20 * 4704);
    for (std::size_t frame = 0; frame < 20; ++frame) {
        // (frame + 2) % 3 is the distance back to the last good frame: 0 for frame 4, 1 for frame
        // 5 and 2 for frame 6, which all expect dsd[4]. Frame 0 would give 2 and reach before the
        // start, so it is treated apart: with nothing decoded yet, its output is zeros.
        const std::string expected = frame == 0 ? std::string(4704, '\0') : asString(dsd[frame - (frame + 2) % 3]);
        EXPECT_TRUE(run.output.substr(header + frame * 4704, 4704) == expected) << "frame " << frame;
    }
    // One report per frame, counting 1 to 20 in order, however the threads finish.
    std::vector<uint32_t> inOrder(20);
    for (uint32_t frame = 0; frame < 20; ++frame)
        inOrder[frame] = frame + 1;
    EXPECT_EQ(run.progress, inOrder);
}

TEST(DefaultThreadCount, OneThreadPerProcessorThisProcessMayRunOn)
{
    // The affinity asked for is that of the calling thread, which a pinned process passes on.
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(defaultThreadCount(), static_cast<unsigned>(CPU_COUNT(&allowed)));
    int first = 0;
    // The loop ends because the mask of a running thread names at least one processor.
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned pinned = defaultThreadCount();
    // The mask is restored before the result is checked. Left pinned, the thread would pass the
    // single processor on to threads started by later tests in this process.
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(pinned, 1u);
}

} // namespace
} // namespace marlune
