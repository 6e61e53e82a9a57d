// Damage to the DSDIFF container: files cut at every chunk boundary of interest, sizes that
// overrun the file, odd sizes, absurd channel counts and sample rates, frame counts larger than
// the file, frames that do not fit.
#include "tests/malformed/DamagedInput.h"

#include "tests/testkit/DsdiffBuilder.h"

#include <gtest/gtest.h>

#include <set>

namespace marlune::malformed {
namespace {

using testkit::bigEndianBytes;

constexpr int channelCount = 1;
constexpr int frameCount = 3;
const std::string notDsdiffNamingInput = "Input file %s not DSDIFF format\n";
const std::string notDsdiff = "ERROR:Input file not DSDIFF format\n";

std::string noFrameWhere(int frame, uint64_t announced)
{
    return "ERROR: No DSTF chunk where frame " + std::to_string(frame) + " should begin (the file announces "
        + std::to_string(announced) + " frames)!\n";
}

std::string cutShort(int frame)
{
    return "ERROR: DSTF chunk cut short by the end of the file in frame " + std::to_string(frame) + "!\n";
}

std::string tooLarge(uint64_t size, int frame)
{
    return "ERROR: DSTF chunk too large (" + std::to_string(size) + " bytes, at most 1204224) in frame "
        + std::to_string(frame) + "!\n";
}

// Mono at 64 × 44100 Hz: three plain frames of odd size (a pad byte each), each followed by a
// "DSTC" chunk, an odd "COMT" chunk before "PROP", and "FRTE" announcing the three frames. Plain
// frames keep the many cases fast; what they test is the container around the frames.
class ContainerDamage : public testing::Test {
protected:
    ContainerDamage()
    {
        testkit::DstFile file;
        file.channelCount = channelCount;
        file.announcedFrames = frameCount;
        file.checkChunks = true;
        file.beforeProp = testkit::chunk("COMT", "odd");
        for (int i = 0; i < frameCount; ++i) {
            dsd.push_back(testkit::patternBytes(4704, i));
            file.frames.push_back(testkit::plainFrame(dsd.back()));
        }
        valid = file.bytes();
        chunks = chunksOf(valid);
    }

    void expect(const std::string& bytes, const Expected& expected) const
    {
        expectConversion(bytes, expected, dsd, channelCount);
    }

    ChunkAt chunk(const std::string& id, int nth = 0) const { return findChunk(chunks, id, nth); }

    std::vector<std::string> dsd;
    std::string valid;
    std::vector<ChunkAt> chunks;
};

TEST_F(ContainerDamage, TheUndamagedFileConverts)
{
    expect(valid, complete(firstFrames(frameCount)));
}

// What a file cut at `length` bytes must give: the header chunks are found by a walk that stops at
// the end of the file; the frames behind "FRTE" convert until the cut, which is then an error
// because "FRTE" announces more.
Expected outcomeOfCut(std::size_t length, const std::vector<ChunkAt>& chunks)
{
    const ChunkAt fs = findChunk(chunks, "FS  ");
    const ChunkAt chnl = findChunk(chunks, "CHNL");
    const ChunkAt frte = findChunk(chunks, "FRTE");
    if (length < fs.offset + 12 + 4 || length < chnl.offset + 12 + 2)
        return nothingLeft(notDsdiffNamingInput, Stream::standardOutput);
    if (length < frte.offset + 12 + 6)
        return nothingLeft(notDsdiff);
    int whole = 0;
    while (whole < frameCount) {
        const ChunkAt frame = findChunk(chunks, "DSTF", whole);
        if (length < frame.offset + 12 + frame.size)
            break;
        ++whole;
    }
    if (whole == frameCount)
        return complete(firstFrames(frameCount));
    const ChunkAt next = findChunk(chunks, "DSTF", whole);
    if (length < next.offset + 4)
        return incomplete(noFrameWhere(whole, frameCount), firstFrames(whole));
    return incomplete(cutShort(whole), firstFrames(whole));
}

TEST_F(ContainerDamage, AFileCutAtAnyChunkBoundaryEndsWithItsMessage)
{
    // Before and inside the ID, inside and behind the size, inside the data, and before the pad byte.
    std::set<std::size_t> cuts;
    for (const ChunkAt& chunk : chunks)
        for (const uint64_t at : { uint64_t { 0 }, uint64_t { 1 }, uint64_t { 4 }, uint64_t { 5 }, uint64_t { 11 },
                 uint64_t { 12 }, 12 + chunk.size / 2, 12 + chunk.size })
            if (chunk.offset + at < valid.size())
                cuts.insert(chunk.offset + at);
    for (const std::size_t length : cuts) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
        expect(valid.substr(0, length), outcomeOfCut(length, chunks));
    }
}

TEST_F(ContainerDamage, SizesThatOverrunTheFileOrMisleadTheWalk)
{
    const uint64_t huge = ~uint64_t { 0 };
    const struct {
        const char* name;
        std::string bytes;
        Expected expected;
    } cases[] = {
        // The containers are stepped into; their sizes are not needed and not trusted.
        { "FRM8 size 0", withSize(valid, chunk("FRM8"), 0), complete(firstFrames(3)) },
        { "FRM8 size 2^64-1", withSize(valid, chunk("FRM8"), huge), complete(firstFrames(3)) },
        { "PROP size 0", withSize(valid, chunk("PROP"), 0), complete(firstFrames(3)) },
        { "DST  size 1", withSize(valid, chunk("DST "), 1), complete(firstFrames(3)) },
        { "FRTE size 0", withSize(valid, chunk("FRTE"), 0), complete(firstFrames(3)) },
        // A chunk stepped over during the walk takes the walk past the end, or out of step.
        { "FVER size 2^64-1", withSize(valid, chunk("FVER"), huge),
            nothingLeft(notDsdiffNamingInput, Stream::standardOutput) },
        { "COMT size 2^63", withSize(valid, chunk("COMT"), uint64_t { 1 } << 63),
            nothingLeft(notDsdiffNamingInput, Stream::standardOutput) },
        { "COMT even, its pad byte read as the next ID", withSize(valid, chunk("COMT"), 2),
            nothingLeft(notDsdiffNamingInput, Stream::standardOutput) },
        { "FS   size 0", withSize(valid, chunk("FS  "), 0), nothingLeft(notDsdiffNamingInput, Stream::standardOutput) },
        { "CHNL odd", withSize(valid, chunk("CHNL"), chunk("CHNL").size + 1), nothingLeft(notDsdiff) },
        { "CMPR size 2^64-2", withSize(valid, chunk("CMPR"), huge - 1), nothingLeft(notDsdiff) },
        // Frames: larger than the frame buffer, beyond the end of the file.
        { "DSTF size 2^32 + its own", withSize(valid, chunk("DSTF", 1), (uint64_t { 1 } << 32) + 4705),
            incomplete(tooLarge((uint64_t { 1 } << 32) + 4705, 1), { 0 }) },
        { "DSTF size one above the buffer", withSize(valid, chunk("DSTF", 1), 1204225),
            incomplete(tooLarge(1204225, 1), { 0 }) },
        { "DSTF size 2^64-1", withSize(valid, chunk("DSTF", 1), huge), incomplete(tooLarge(huge, 1), { 0 }) },
        { "DSTF size of the whole buffer", withSize(valid, chunk("DSTF", 1), 1204224), incomplete(cutShort(1), { 0 }) },
        { "last DSTF one byte beyond the file", withSize(valid, chunk("DSTF", 2), 4705 + 1 + 12 + 4 + 1),
            incomplete(cutShort(2), { 0, 1 }) },
        // Check chunks: out of step, or past the end.
        { "DSTC size 0", withSize(valid, chunk("DSTC"), 0), incomplete(noFrameWhere(1, 3), { 0 }) },
        { "DSTC size 2^64-1", withSize(valid, chunk("DSTC"), huge), incomplete(noFrameWhere(1, 3), { 0 }) },
        { "last DSTC past the end", withSize(valid, chunk("DSTC", 2), 100), complete(firstFrames(3)) },
        // A frame's ID damaged, or its pad byte missing.
        { "DSTF renamed DSTG", patched(valid, chunk("DSTF", 1).offset, "DSTG"),
            incomplete(noFrameWhere(1, 3), { 0 }) },
        { "pad byte missing", valid.substr(0, chunk("DSTF").offset + 12 + 4705)
                + valid.substr(chunk("DSTF").offset + 12 + 4706),
            incomplete(noFrameWhere(1, 3), { 0 }) },
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.name);
        expect(damage.bytes, damage.expected);
    }
}

TEST_F(ContainerDamage, AnnouncedFrameCounts)
{
    const ChunkAt frte = chunk("FRTE");
    const auto announcing = [&](uint32_t count) { return patched(valid, frte.offset + 12, bigEndianBytes(4, count)); };
    const struct {
        uint32_t announced;
        Expected expected;
    } cases[] = {
        { 0, complete(firstFrames(3)) }, // not announced: every frame up to the first chunk that is none
        { 2, complete(firstFrames(2)) }, // the rest is left unread
        { 4, incomplete(noFrameWhere(3, 4), firstFrames(3)) },
        { 1000, incomplete(noFrameWhere(3, 1000), firstFrames(3)) },
        { 0xFFFFFFFF, incomplete(noFrameWhere(3, 0xFFFFFFFF), firstFrames(3)) },
    };
    for (const auto& count : cases) {
        SCOPED_TRACE(count.announced);
        expect(announcing(count.announced), count.expected);
    }
    // Without a count, frames that stop while the sound chunk goes on are all there is of a
    // damaged file: the output holds them, and the exit code says it is not the whole.
    const struct {
        const char* name;
        std::string bytes;
        Expected expected;
    } unannounced[] = {
        { "frame 1 renamed", patched(announcing(0), chunk("DSTF", 1).offset, "DSTG"),
            endedEarly({ 0 }, chunk("DSTF", 1).offset) },
        { "the check chunk of frame 0 runs past the file", withSize(announcing(0), chunk("DSTC", 0), 1u << 30),
            endedEarly({ 0 }, chunk("DSTC", 0).offset) },
        { "the file cut behind frame 1 and its check", announcing(0).substr(0, chunk("DSTF", 2).offset),
            endedEarly({ 0, 1 }, chunk("DSTF", 2).offset) },
    };
    for (const auto& damage : unannounced) {
        SCOPED_TRACE(damage.name);
        expect(damage.bytes, damage.expected);
    }
}

TEST_F(ContainerDamage, ChunksBehindTheSoundDataEndTheFramesWithoutAWarning)
{
    testkit::DstFile file;
    file.channelCount = channelCount;
    file.frames = { testkit::plainFrame(dsd[0]), testkit::plainFrame(dsd[1]) };
    file.afterSound = testkit::chunk("ID3 ", "tag") + testkit::chunk("COMT", "comments");
    expect(file.bytes(), complete({ 0, 1 }));
}

TEST_F(ContainerDamage, AbsurdSampleRatesAndChannelCountsAreRefusedBeforeTheOutputIsCreated)
{
    const ChunkAt fs = chunk("FS  ");
    const ChunkAt chnl = chunk("CHNL");
    const auto rate = [&](uint32_t hertz) { return patched(valid, fs.offset + 12, bigEndianBytes(4, hertz)); };
    const auto channels = [&](uint16_t count) { return patched(valid, chnl.offset + 12, bigEndianBytes(2, count)); };
    const auto unsupportedRate = [](int fsMultiple) {
        return nothingLeft("ERROR: Unsupported sample rate (" + std::to_string(fsMultiple)
            + "xFS44): only 64, 128 and 256 times 44100 Hz can be converted!\n");
    };
    const auto unsupportedChannels = [](int count) {
        return nothingLeft("ERROR: Unsupported number of channels (" + std::to_string(count) + ")!\n");
    };
    const struct {
        const char* name;
        std::string bytes;
        Expected expected;
    } cases[] = {
        { "rate 0", rate(0), unsupportedRate(0) },
        { "rate 44099", rate(44099), unsupportedRate(0) },
        { "rate 2^32-1, negative as a signed number", rate(0xFFFFFFFF), unsupportedRate(0) },
        { "rate 2^31", rate(0x80000000), unsupportedRate(-48695) },
        { "rate 512 x 44100", rate(512 * 44100), unsupportedRate(512) },
        { "rate 63 x 44100", rate(63 * 44100), unsupportedRate(63) },
        { "rate 1 Hz above 64 x 44100, truncated", rate(2822401), complete(firstFrames(3)) },
        { "0 channels", channels(0), unsupportedChannels(0) },
        { "128 channels", channels(128), unsupportedChannels(128) },
        { "255 channels", channels(255), unsupportedChannels(255) },
        { "high byte of the count ignored", channels(0x0101), complete(firstFrames(3)) },
        { "65535 channels, only the low byte", channels(0xFFFF), unsupportedChannels(255) },
    };
    for (const auto& header : cases) {
        SCOPED_TRACE(header.name);
        expect(header.bytes, header.expected);
    }
}

TEST_F(ContainerDamage, PlainFramesOfTheWrongSize)
{
    const ChunkAt second = chunk("DSTF", 1);
    const auto replacingSecond = [&](const std::string& frame) {
        return valid.substr(0, second.offset) + testkit::chunk("DSTF", frame)
            + valid.substr(second.offset + 12 + second.size + 1);
    };
    // A short plain frame is filled with zeros, bytes beyond a whole frame are ignored: both as
    // the format's readers have always done. Only the header byte is checked.
    std::vector<std::string> frames = dsd;
    frames.push_back(dsd[1].substr(0, 100) + std::string(4604, '\0'));
    expectConversion(replacingSecond(testkit::plainFrame(dsd[1].substr(0, 100))), complete({ 0, 3, 2 }), frames,
        channelCount);
    expect(replacingSecond(testkit::plainFrame(dsd[1] + "extra")), complete({ 0, 1, 2 }));
    for (const char header : { '\x01', '\x3f', '\x7f' }) {
        SCOPED_TRACE(static_cast<int>(header));
        expect(replacingSecond(std::string(1, header) + dsd[1]),
            incomplete("ERROR: Illegal stuffing pattern in frame 1!\n", { 0 }));
    }
}

} // namespace
} // namespace marlune::malformed
