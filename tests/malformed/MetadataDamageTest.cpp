// Damaged metadata chunks: left out with a warning that names them, while the sound converts as
// it would without them, to DSDIFF and to DSF.
#include "dsdiff/DsdOutputWriter.h"
#include "driver/Conversion.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/DsfReader.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

namespace marlune {
namespace {

using namespace testkit;

std::string warning(const char* id, std::size_t offset)
{
    return "WARNING: The input's \"" + std::string(id) + "\" chunk (at byte " + std::to_string(offset)
        + ") runs past the end of its container or of the file: it is not kept.\n";
}

TEST(MetadataDamage, ADamagedChunkIsLeftOutAndTheSoundConvertsAsWithoutIt)
{
    DstFile file;
    file.channelCount = 1;
    file.channelIds = { "C   " };
    const std::string sound = patternBytes(4704, 1);
    file.frames = { plainFrame(sound) };
    const std::size_t soundEnd = file.bytes().size();
    const std::string comt = chunk("COMT", "kept");
    // "PROP" whose size ends 12 bytes into the data of its "ID3 " chunk (36 zero bytes): the walk
    // of the form goes on behind it through two empty chunks to the sound.
    DstFile propTag = file;
    propTag.extraProperties = chunk("ID3 ", std::string(36, '\0'));
    propTag.afterSound = comt;
    std::string propTagBytes = propTag.bytes();
    const std::size_t propAt = 16 + versionChunk().size();
    const std::size_t propTagAt = propAt + 12 + 4 + fsChunk(0).size() + chnlChunk({ "C   " }).size()
        + cmprChunk("DST ", "DST Encoded").size();
    propTagBytes.replace(propAt + 4, 8, bigEndianBytes(8, propTagAt + 24 - (propAt + 12)));

    const struct {
        const char* name;
        std::string bytes;
        std::string kept;
        std::string warnings;
    } cases[] = {
        { "a tag larger than the form", [&] {
              DstFile damaged = file;
              damaged.afterSound = comt + chunkHeader("ID3 ", 5000) + "cut";
              return damaged.bytes();
          }(),
            comt, warning("ID3 ", soundEnd + comt.size()) },
        { "a tag in PROP larger than PROP", propTagBytes, comt, warning("ID3 ", propTagAt) },
        { "a comment chunk cut by the end of the file, the form's size intact", [&] {
              DstFile damaged = file;
              damaged.afterSound = chunk("COMT", std::string(100, 'c'));
              const std::string whole = damaged.bytes();
              return whole.substr(0, whole.size() - 50);
          }(),
            "", warning("COMT", soundEnd) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.path("in.dff"), c.bytes);
        const ConversionRun dsdiff = runConvert({ "-i", dir.path("in.dff").string(), "-o", dir.path("out.dff").string() });
        EXPECT_EQ(dsdiff.exitCode, 0);
        EXPECT_EQ(dsdiff.err, c.warnings);
        std::string expected = dsdHeaderImage(1, 64) + sound + c.kept; // mono is numbered in DSDIFF output
        expected.replace(4, 8, bigEndianBytes(8, expected.size() - 12));
        expected.replace(126 - 8, 8, bigEndianBytes(8, sound.size()));
        EXPECT_TRUE(readFile(dir.path("out.dff")) == expected);

        const ConversionRun dsf = runConvert({ "-i", dir.path("in.dff").string(), "-o", dir.path("out.dsf").string() });
        EXPECT_EQ(dsf.exitCode, 0);
        EXPECT_EQ(dsf.err, c.warnings);
        EXPECT_TRUE(readDsf(readFile(dir.path("out.dsf"))).dsdiffSound == sound);
    }
}

} // namespace
} // namespace marlune
