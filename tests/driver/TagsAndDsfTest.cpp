// An album's tags through whole conversions: the metadata chunks kept behind the sound of a
// DSDIFF output, the tag of a DSF output, DSF's channel layouts at every rate, and readers we did
// not write (TagLib for the tags, WavPack for the sound) agreeing with ours.
#include "driver/Conversion.h"
#include "dsdiff/DsdOutputWriter.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/DsfReader.h"
#include "tests/testkit/TagReader.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace marlune {
namespace {

using namespace testkit;

// The constants below are built from one another while the program starts, in the order they stand
// in this file. Each has to come after the ones it uses.
const std::string title = "Songs of the Sea";
const std::string artist = "Ensemble de la Mer";

const std::string tag = id3v23Tag(title, artist);
const std::string id3 = chunk("ID3 ", tag);
// These texts differ from those in the ID3v2 tag, so a test can tell which of the two sources a
// title or artist came from.
const std::string master = chunk("DIIN", chunk("EMID", "emid-1") + countedTextChunk("DITI", "Master title")
        + countedTextChunk("DIAR", "Master artist"));
const std::string comments = comtChunk({ { 0, "Recorded live." }, { 3, "history" } });
const std::string maker = chunk("MANF", "maker data");

// The DSDIFF output of stereo sound at 64 × 44100 Hz with `trailing` chunks behind it.
std::string dsdiffOutput(const std::string& sound, const std::string& trailing = "", int channelCount = 2)
{
    std::string bytes = dsdHeaderImage(channelCount, 64) + sound + trailing;
    // The form size takes in the trailing chunks, while the sound size counts only the sound.
    // Three stereo frames give a sound size of 28224 and a form size of 28342 plus the length of
    // `trailing`.
    bytes.replace(4, 8, bigEndianBytes(8, bytes.size() - 12));
    bytes.replace(122 + 4 * channelCount - 8, 8, bigEndianBytes(8, sound.size()));
    return bytes;
}

// Every test starts with an album of three plain stereo frames that has metadata on both sides of
// its sound, and its own directory. Tests that need another input change a copy of the album or
// build a file from nothing.
class TagsAndDsf : public testing::Test {
protected:
    TagsAndDsf()
    {
        for (int frame = 0; frame < 3; ++frame) {
            sound += patternBytes(9408, frame);
            // The frame was just appended, so everything from its start to the end of `sound` is
            // this one frame: for frame 2, the 9408 bytes from offset 18816.
            album.frames.push_back(plainFrame(sound.substr(frame * 9408u)));
        }
        // The comments stand before the properties and the other chunks behind the sound, so the
        // expected order in the output covers both places.
        album.beforeProp = comments;
        album.afterSound = id3 + master + maker + chunk("DSTI", "index of the frames");
    }

    // Inside the fixture this hides the library's convert(). It writes the input anew and runs the
    // whole converter with any further options at the end; the caller checks the exit code.
    ConversionRun convert(const DstFile& file, const std::string& outputName, std::vector<std::string> options = {})
    {
        writeFile(input, file.bytes());
        std::vector<std::string> arguments = { "-i", input, "-o", dir.path(outputName).string() };
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runConvert(arguments);
    }

    TempDir dir;
    std::string input = dir.path("album.dff").string();
    DstFile album;
    std::string sound;
};

TEST_F(TagsAndDsf, DsdiffOutputKeepsTheMetadataChunksBehindTheSoundInTheInputsOrder)
{
    const ConversionRun run = convert(album, "out.dff");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string output = readFile(dir.path("out.dff"));
    // The comments come first behind the sound because they stood first in the input, although
    // there they were in front of it.
    EXPECT_TRUE(output == dsdiffOutput(sound, comments + id3 + master + maker)) << "\"DSTI\" describes frames: not kept";

    // TagLib reads the tag where the "ID3 " chunk's data starts.
    const std::size_t tagAt = output.find("ID3 ", 130 + sound.size()) + 12;
    // The chunk is searched for only behind the header and the sound, whose bytes could happen to
    // contain the same letters. The tag itself starts 12 bytes on, after the chunk's ID and its
    // 8-byte size.
    const TagText read = readId3v2Tag(dir.path("out.dff"), tagAt);
    EXPECT_EQ(read.title, title);
    EXPECT_EQ(read.artist, artist);
}

TEST_F(TagsAndDsf, WithoutMetadataTheOutputsAreBare)
{
    ASSERT_EQ(convert(album, "bare.dff", { "--no-metadata" }).exitCode, 0);
    EXPECT_TRUE(readFile(dir.path("bare.dff")) == dsdiffOutput(sound));
    ASSERT_EQ(convert(album, "bare.dsf", { "--no-metadata" }).exitCode, 0);
    const DsfFile dsf = readDsf(readFile(dir.path("bare.dsf")));
    // An offset of 0 is how a DSF file says that it has no tag.
    EXPECT_EQ(dsf.tagOffset, 0u);
    // The size stored in the header must match the real length, with no tag counted in.
    EXPECT_EQ(dsf.fileSize, readFile(dir.path("bare.dsf")).size());
}

TEST_F(TagsAndDsf, DsfOutputTakesTheInputsTagAsItIs)
{
    const ConversionRun run = convert(album, "album.dsf");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Output filename    : " + dir.path("album.dsf").string() + "\n"), std::string::npos);
    const std::string bytes = readFile(dir.path("album.dsf"));
    const DsfFile dsf = readDsf(bytes);
    EXPECT_EQ(dsf.formatVersion, 1u);
    EXPECT_EQ(dsf.formatId, 0u);
    EXPECT_EQ(dsf.channelType, 2u);
    EXPECT_EQ(dsf.channelCount, 2u);
    EXPECT_EQ(dsf.sampleRate, 2822400u);
    EXPECT_EQ(dsf.bitsPerSample, 1u);
    EXPECT_EQ(dsf.blockSize, 4096u);
    // DSF counts the samples of one channel and leaves out the padding: 3 frames × 4704 bytes × 8
    // bits = 112896.
    EXPECT_EQ(dsf.sampleCount, 3u * 4704 * 8);
    EXPECT_EQ(dsf.fileSize, bytes.size());
    EXPECT_TRUE(dsf.dsdiffSound == sound);
    // Each channel is stored in blocks of 4096 bytes. Its 14112 bytes here fill three blocks and
    // 1824 bytes of a fourth, so 2272 bytes of padding remain to be checked.
    EXPECT_TRUE(dsf.paddingIsZero);
    EXPECT_TRUE(dsf.tag == tag) << "the \"ID3 \" chunk's data, byte for byte";
    // Reading the tag with TagLib at the offset from the header checks that offset independently
    // of our own reader.
    const TagText read = readId3v2Tag(dir.path("album.dsf"), dsf.tagOffset);
    EXPECT_EQ(read.title, title);
    EXPECT_EQ(read.artist, artist);
}

TEST_F(TagsAndDsf, WithoutAnId3v2TagTheDsfTagIsBuiltFromTheTexts)
{
    // An ID3v2 tag starts with the letters "ID3"; this data starts with "TAG", so it must not be
    // passed on as the DSF file's tag.
    const std::string notId3 = chunk("ID3 ", "TAG an ID3v1 tag, not version 2");
    DstFile withoutTrailing = album;
    withoutTrailing.afterSound = "";
    // The length of the file with nothing behind its sound is the offset at which the first
    // trailing chunk starts. The warning names that position for the ID3 chunk.
    const std::size_t trailingAt = withoutTrailing.bytes().size();
    const struct {
        const char* name;
        std::string afterSound;
        std::string warning;
    } cases[] = {
        { "no ID3 chunk", master, "" },
        { "an ID3 chunk that is no ID3v2 tag", notId3 + master,
            "WARNING: The input's \"ID3 \" chunk (at byte " + std::to_string(trailingAt)
                + ") holds no ID3v2 tag: the DSF output does not take it as its tag.\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DstFile file = album;
        file.afterSound = c.afterSound;
        const ConversionRun run = convert(file, "built.dsf");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, c.warning);
        const DsfFile dsf = readDsf(readFile(dir.path("built.dsf")));
        // Must stop the test when there is no tag, because the lines below read from it.
        ASSERT_NE(dsf.tagOffset, 0u);
        // In an ID3v2 tag the major version is the byte right after the three letters.
        EXPECT_EQ(dsf.tag[3], 3) << "ID3v2.3";
        const TagText read = readId3v2Tag(dir.path("built.dsf"), dsf.tagOffset);
        // Title and artist come from the master information and the comment from the comments
        // chunk in front of the properties. Of its two entries, "Recorded live." is the one used,
        // not the one of type 3.
        EXPECT_EQ(read.title, "Master title");
        EXPECT_EQ(read.artist, "Master artist");
        EXPECT_EQ(read.comment, "Recorded live.");

        // A DSDIFF output keeps the chunk that is no ID3v2 tag as it is.
        ASSERT_EQ(convert(file, "kept.dff").exitCode, 0);
        // The chunk was turned down as a DSF tag, but a DSDIFF output copies chunks without
        // needing to understand them.
        EXPECT_TRUE(readFile(dir.path("kept.dff")) == dsdiffOutput(sound, comments + c.afterSound));
    }
}

TEST_F(TagsAndDsf, AnId3ChunkInPropIsKeptAtTheTopLevel)
{
    DstFile file = album;
    file.afterSound = "";
    // The tag now sits inside the property chunk, and nothing follows the sound. It must still be
    // found there for both output formats.
    file.extraProperties = id3;
    ASSERT_EQ(convert(file, "out.dff").exitCode, 0);
    // The output's property chunk stays the standard one, so the tag moves behind the sound, after
    // the comments that came earlier in the input.
    EXPECT_TRUE(readFile(dir.path("out.dff")) == dsdiffOutput(sound, comments + id3));
    ASSERT_EQ(convert(file, "out.dsf").exitCode, 0);
    EXPECT_TRUE(readDsf(readFile(dir.path("out.dsf"))).tag == tag);
}

TEST_F(TagsAndDsf, TheFormatFollowsTheNameOrTheOption)
{
    // The ending is recognised in capitals too, --format outranks the name, and a name without an
    // ending gives DSDIFF.
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool dsf;
    } cases[] = {
        { "ALBUM.DSF", {}, true },
        { "album.dsf", { "--format", "dff" }, false },
        { "out.dff", { "--format", "dsf" }, true },
        { "album", {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(convert(album, c.name, c.options).exitCode, 0);
        // The first four bytes tell the formats apart: "DSD " opens a DSF file and "FRM8" a DSDIFF
        // file.
        EXPECT_EQ(readFile(dir.path(c.name)).substr(0, 4), c.dsf ? "DSD " : "FRM8");
    }
}

// Each named layout with its IDs in another order than DSF's: DSF stands the channels in its
// order, DSDIFF keeps the input's order, and the input's IDs where they are the ones its table
// names that count by (2, 5 and 6 channels; the others it numbers).
TEST_F(TagsAndDsf, EveryDsfLayoutRoundTripsInDsfsOrder)
{
    // `dsfOrder` lists, for each DSF channel, which input channel it takes. For type 5 the input
    // holds left, LFE, right, centre; the order 0, 2, 3, 1 turns that into left, right, centre,
    // LFE.
    const struct {
        uint32_t channelType;
        std::vector<std::string> inputIds;
        std::vector<int> dsfOrder; // input channel of each DSF channel
    } layouts[] = {
        { 1, { "C   " }, { 0 } },
        { 2, { "SRGT", "SLFT" }, { 1, 0 } },
        { 3, { "C   ", "MLFT", "MRGT" }, { 1, 2, 0 } },
        { 4, { "LS  ", "RS  ", "MLFT", "MRGT" }, { 2, 3, 0, 1 } },
        { 5, { "MLFT", "LFE ", "MRGT", "C   " }, { 0, 2, 3, 1 } },
        { 6, { "MLFT", "MRGT", "LS  ", "RS  ", "C   " }, { 0, 1, 4, 2, 3 } },
        { 7, { "MLFT", "MRGT", "LS  ", "RS  ", "C   ", "LFE " }, { 0, 1, 4, 5, 2, 3 } },
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.channelType);
        const std::size_t channels = layout.inputIds.size();
        DstFile file;
        file.channelCount = static_cast<int>(channels);
        file.channelIds = layout.inputIds;
        const std::string frame = patternBytes(4704 * channels, static_cast<int>(layout.channelType));
        file.frames = { plainFrame(frame), plainFrame(frame) };
        ASSERT_EQ(convert(file, "out.dsf").exitCode, 0);
        ASSERT_EQ(convert(file, "out.dff").exitCode, 0);
        const DsfFile dsf = readDsf(readFile(dir.path("out.dsf")));
        EXPECT_EQ(dsf.channelType, layout.channelType);
        const std::string dsdiff = readFile(dir.path("out.dff"));
        const std::size_t header = 122 + 4 * channels;
        // The IDs expected in the DSDIFF header. Four channels give "C001C002C003C004" whatever
        // the input called them, while 2, 5 and 6 channels keep the input's names.
        std::string ids;
        for (std::size_t channel = 0; channel < channels; ++channel)
            ids += channels == 2 || channels >= 5 ? layout.inputIds[channel] : "C00" + std::to_string(channel + 1);
        EXPECT_EQ(dsdiff.substr(78, 4 * channels), ids);
        // DSDIFF interleaves the channels byte by byte, so byte k of a channel lies at header + k
        // × channels + its number. Picking the channels by `dsfOrder` at each k turns the DSDIFF
        // output into what the DSF output must hold.
        std::string reordered;
        for (std::size_t k = 0; k < 2 * 4704; ++k)
            for (const int input : layout.dsfOrder)
                reordered.push_back(dsdiff[header + k * channels + static_cast<std::size_t>(input)]);
        EXPECT_TRUE(dsf.dsdiffSound == reordered);
    }
}

// Mono to 6 channels at every rate, their channels numbered: the type of their count, the order
// they have, and the same samples in both outputs.
TEST_F(TagsAndDsf, NumberedChannelsRoundTripAtEveryRateWithAWarning)
{
    // Indexed by the channel count itself; the empty first entry only fills the place of 0.
    const char* const layoutNames[] = { "", "mono", "stereo (L R)", "3 channels (L R C)", "4 channels (L R BL BR)",
        "5 channels (L R C BL BR)", "5.1 channels (L R C LFE BL BR)" };
    for (const int fsMultiple : { 64, 128, 256 }) {
        for (int channels = 1; channels <= 6; ++channels) {
            SCOPED_TRACE(std::to_string(fsMultiple) + "x, " + std::to_string(channels) + " channels");
            DstFile file;
            file.sampleRate = static_cast<uint32_t>(fsMultiple * 44100);
            file.channelCount = channels;
            std::string ids;
            for (int channel = 1; channel <= channels; ++channel) {
                file.channelIds.push_back("C00" + std::to_string(channel));
                // Builds the list as the warning prints it, each ID in quotes with a space between
                // them: "C001" "C002" for stereo. A single digit is enough because the count ends
                // at 6.
                ids += (channel == 1 ? "\"C00" : " \"C00") + std::to_string(channel) + "\"";
            }
            // The bytes of one channel are 4704, 9408 or 18816 at the three rates. The division
            // comes before the multiplication by the channels and leaves no remainder.
            const std::string frame = patternBytes(static_cast<std::size_t>(fsMultiple) * 588 / 8 * channels, channels);
            // The second frame holds only half its bytes, so the rest is filled with zeros. Both
            // outputs have to agree on that filled part as well.
            file.frames = { plainFrame(frame), plainFrame(frame.substr(0, frame.size() / 2)) };
            const ConversionRun run = convert(file, "out.dsf");
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "WARNING: The input does not name its channels by place (" + ids + "): the DSF output takes them as "
                    + layoutNames[channels] + ", in the input's order.\n");
            ASSERT_EQ(convert(file, "out.dff").exitCode, 0);
            const std::string dsdiff = readFile(dir.path("out.dff"));
            const DsfFile dsf = readDsf(readFile(dir.path("out.dsf")));
            EXPECT_EQ(dsf.sampleRate, file.sampleRate);
            // This input has no metadata, so everything behind the DSDIFF header is sound. The
            // input's order is kept, and no reordering is needed before comparing.
            EXPECT_TRUE(dsf.dsdiffSound == dsdiff.substr(122 + 4 * channels)) << "the same samples";
            EXPECT_TRUE(dsf.paddingIsZero);
        }
    }
}

TEST_F(TagsAndDsf, DsfRefusesChannelsItCannotHoldBeforeTheOutputIsCreated)
{
    // No DSF layout has seven channels. The second case fails on its names, not its count: "MLFT"
    // and "MRGT" are the fronts of a multichannel layout, while stereo is named "SLFT" and "SRGT",
    // as in the layouts above.
    const struct {
        std::vector<std::string> ids;
        std::string message;
    } cases[] = {
        { { "MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  ", "C007" },
            "ERROR: No DSF channel layout fits the input's 7 channels (\"MLFT\" \"MRGT\" \"C   \" \"LFE \" \"LS  \" \"RS  \" \"C007\"): "
            "DSDIFF output (a .dff name or --format dff) can hold them.\n" },
        { { "MLFT", "MRGT" },
            "ERROR: No DSF channel layout fits the input's 2 channels (\"MLFT\" \"MRGT\"): DSDIFF output (a .dff name or --format dff) "
            "can hold them.\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        DstFile file;
        // The count is taken from the list of IDs so that the two cannot disagree.
        file.channelCount = static_cast<int>(c.ids.size());
        file.channelIds = c.ids;
        file.frames = { plainFrame(patternBytes(4704 * c.ids.size(), 1)) };
        const ConversionRun run = convert(file, "refused.dsf");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_FALSE(std::filesystem::exists(dir.path("refused.dsf")));
        // The same input must convert to DSDIFF, as the message promises, which shows that only
        // the DSF layout was in the way.
        EXPECT_EQ(convert(file, "held.dff").exitCode, 0) << "DSDIFF holds them";
    }
}

TEST_F(TagsAndDsf, ADsfOutputThatFailsMidwayKeepsZeroSizes)
{
    const std::string bytes = album.bytes();
    // The last frame claims more bytes than the file holds.
    const std::size_t lastFrame = bytes.rfind("DSTF");
    // Keeps the last frame's 12 bytes of ID and size and 100 bytes of its data, so the read fails
    // after two frames have been written.
    writeFile(input, bytes.substr(0, lastFrame + 12 + 100));
    const ConversionRun run = runConvert({ "-i", input, "-o", dir.path("cut.dsf").string() });
    EXPECT_EQ(run.exitCode, 1);
    const std::string output = readFile(dir.path("cut.dsf"));
    // Bytes 12 to 27 of a DSF file are the total file size and the offset of the tag. Both are
    // known only at the end, so they stay zero after a failure.
    EXPECT_EQ(output.substr(12, 16), std::string(16, '\0'));
    // The data chunk starts at byte 80, after 28 bytes of the first chunk and 52 of the format
    // chunk. Its size field follows the 4-byte ID, at 84.
    EXPECT_EQ(output.substr(84, 8), std::string(8, '\0'));
}

// WavPack reads plain DSF and DSDIFF (and knows nothing of DST): unpacked to raw DSD, the two
// outputs of one input hold the same sound.
TEST_F(TagsAndDsf, WavPackFindsTheSameSoundInTheDsfAndTheDsdiffOutput)
{
    // The shell returns a status other than 0 when it cannot find the program, so the test is
    // skipped rather than failed on a machine without it.
    if (std::system("wavpack --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "wavpack is not installed (Debian package wavpack)";
    ASSERT_EQ(convert(album, "out.dsf").exitCode, 0);
    ASSERT_EQ(convert(album, "out.dff").exitCode, 0);
    for (const char* name : { "out.dsf", "out.dff" }) {
        const std::string in = dir.path(name).string();
        // Packs the file and unpacks it again as raw sound without a header. The two commands are
        // joined by &&, so a failure of either one shows in the status.
        const std::string command = "wavpack -q -y '" + in + "' -o '" + in + ".wv' && wvunpack -q -y -r '" + in + ".wv' -o '" + in + ".raw'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const std::string fromDsf = readFile(dir.path("out.dsf.raw"));
    // The raw sound has the length of the input's 28224 bytes, which also shows that the padding
    // of the DSF blocks is not taken for sound.
    EXPECT_EQ(fromDsf.size(), sound.size());
    EXPECT_TRUE(fromDsf == readFile(dir.path("out.dff.raw")));
}

} // namespace
} // namespace marlune
