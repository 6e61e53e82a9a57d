// Writes the seed corpora of the fuzz targets: valid DST frames and DST DSDIFF files from the frame
// encoder, the test signals and the test kit, so that the fuzzers start from inputs that reach
// every part of the decoder instead of having to discover the format bit by bit.
//
//   marlune_fuzz_seeds <corpus folder>   writes <folder>/frame/*, <folder>/convert/*,
//                                        <folder>/droppedfile/* and <folder>/encode/*
//
// Most DST seeds are side information followed by a short arithmetic code: the decoder reads the
// missing code as zeros and still reconstructs every sample, so a seed of a few dozen bytes runs
// the whole frame. Some frames are test music encoded by the DST encoder, with the filters and
// tables it designs and a real arithmetic code. The corpora are committed; run this again when the
// format changes.
#include "encoder/BitWriter.h"
#include "encoder/DstFrameEncoder.h"
#include "encoder/FrameEncoder.h"
#include "encoder/SideInformationWriter.h"
#include "signal/DsdSignalGenerator.h"
#include "tests/testkit/DsdiffBuilder.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace marlune;

constexpr int32_t fsMultiples[] = { 64, 128, 256 };

// One filter segment and one table for the whole frame, everything stored directly.
FrameDescription simpleFrame(int32_t fsMultiple, int32_t channelCount)
{
    FrameDescription frame;
    frame.fsMultiple = fsMultiple;
    frame.channelCount = channelCount;
    frame.halfProbability.assign(static_cast<std::size_t>(channelCount), 1);
    frame.filters = { { { 120, -60, 40, -20, 10, -5, 2, -1 }, {} } };
    frame.ptables = { { { 100, 80, 60, 40, 20, 10, 5, 2 }, {} } };
    return frame;
}

// Separate segmentations and mappings, per-channel lists, and tables stored with every predictor.
FrameDescription variedFrame(int32_t fsMultiple, int32_t channelCount)
{
    FrameDescription frame;
    frame.fsMultiple = fsMultiple;
    frame.channelCount = channelCount;
    frame.sameSegmentation = false;
    frame.filterSegmentation = { false, 8, {} };
    std::vector<int32_t> firstTables;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        frame.filterSegmentation.segmentLengths.push_back({ 20 + 3 * channel });
        frame.filterMapping.tableNumbers.push_back(channel == 0 ? std::vector<int32_t> { 0, 1 }
                                                                : std::vector<int32_t> { 1, 0 });
        frame.halfProbability.push_back(channel % 2);
    }
    frame.filterMapping.allChannelsSame = false;
    frame.ptableSegmentation = { true, 4, { { 8, 16 } } };
    frame.sameMapping = false;
    frame.ptableMapping = { true, { { 0, 1, 0 } } };
    FilterDescription longFilter;
    for (int32_t k = 0; k < 32; ++k)
        longFilter.coefficients.push_back(k % 2 == 0 ? 120 - 3 * k : -60 + k);
    longFilter.coding = { 2, 4 };
    FilterDescription shortFilter { { 90, 70, 50, 30, 20, 10, 5, 1 }, { 0, 3 } };
    frame.filters = { longFilter, shortFilter };
    frame.ptables = { { { 100, 90, 70, 50, 30, 20, 10, 5, 2, 1 }, { 1, 5 } }, { { 60, 40, 20, 10 }, {} } };
    return frame;
}

// The side information of `frame` behind its dstCoded bit, and a short code of zeros.
std::vector<uint8_t> sideInformationOnly(const FrameDescription& frame)
{
    BitWriter writer;
    writer.writeBits(1, 1);
    writeSideInformation(writer, frame);
    writer.writeBits(0, 16);
    writer.padToByte();
    return writer.takeBytes();
}

// A second of test music at the given geometry.
SignalSettings musicSettings(int32_t fsMultiple, int32_t channelCount, uint64_t seed)
{
    SignalSettings settings;
    settings.fsMultiple = fsMultiple;
    settings.channelCount = channelCount;
    settings.seed = seed;
    settings.seconds = 1;
    return settings;
}

std::vector<uint8_t> music(int32_t fsMultiple, int32_t channelCount, uint64_t seed)
{
    DsdSignalGenerator generator(musicSettings(fsMultiple, channelCount, seed));
    std::vector<uint8_t> frame(generator.frameByteCount());
    generator.renderFrame(frame);
    return frame;
}

std::string text(std::span<const uint8_t> bytes)
{
    return { bytes.begin(), bytes.end() };
}

// `count` frames of test music, encoded as the DST encoder would encode a file.
std::vector<std::string> encodedMusic(int32_t fsMultiple, int32_t channelCount, uint64_t seed, int count)
{
    DsdSignalGenerator generator(musicSettings(fsMultiple, channelCount, seed));
    DstFrameEncoder encoder(fsMultiple, channelCount);
    std::vector<uint8_t> dsd(generator.frameByteCount());
    std::vector<std::string> frames;
    for (int i = 0; i < count; ++i) {
        generator.renderFrame(dsd);
        frames.push_back(text(encoder.encode(dsd)));
    }
    return frames;
}

void write(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Frame seeds: a byte that chooses the geometry (rate index + 3 × (channels − 1)), then the frame.
void writeFrameSeeds(const std::filesystem::path& folder)
{
    const auto seed = [&](const std::string& name, int32_t rateIndex, int32_t channelCount,
                          const std::vector<uint8_t>& frame) {
        write(folder / name, std::string(1, static_cast<char>(rateIndex + 3 * (channelCount - 1))) + text(frame));
    };
    for (int32_t rateIndex = 0; rateIndex < 3; ++rateIndex) {
        for (int32_t channelCount = 1; channelCount <= 6; ++channelCount) {
            const int32_t fsMultiple = fsMultiples[rateIndex];
            const std::string geometry = std::to_string(fsMultiple) + "x" + std::to_string(channelCount) + "ch";
            seed("simple-" + geometry, rateIndex, channelCount, sideInformationOnly(simpleFrame(fsMultiple, channelCount)));
            seed("varied-" + geometry, rateIndex, channelCount, sideInformationOnly(variedFrame(fsMultiple, channelCount)));
        }
    }
    for (const auto& [rateIndex, channelCount] : { std::pair { 0, 1 }, std::pair { 0, 2 }, std::pair { 0, 6 },
             std::pair { 1, 2 }, std::pair { 2, 1 } }) {
        const std::string frame = encodedMusic(fsMultiples[rateIndex], channelCount, 1, 1).front();
        seed("encoded-" + std::to_string(fsMultiples[rateIndex]) + "x" + std::to_string(channelCount) + "ch", rateIndex,
            channelCount, std::vector<uint8_t>(frame.begin(), frame.end()));
    }
    seed("plain-64x1ch", 0, 1, encodePlainFrame(music(64, 1, 3)));
    seed("plain-short-256x6ch", 2, 6, { 0x40, 0x12, 0x34 });
    seed("empty-128x2ch", 1, 2, {});
}

// Convert seeds: whole files in the layouts the reader must walk.
void writeConvertSeeds(const std::filesystem::path& folder)
{
    using testkit::DstFile;
    const auto sideOnly = [](int32_t fsMultiple, int32_t channelCount, bool varied) {
        return text(sideInformationOnly(varied ? variedFrame(fsMultiple, channelCount)
                                               : simpleFrame(fsMultiple, channelCount)));
    };

    DstFile stereo;
    stereo.announcedFrames = 4;
    stereo.checkChunks = true;
    stereo.beforeProp = testkit::chunk("COMT", "odd");
    stereo.frames = encodedMusic(64, 2, 4, 2);
    stereo.frames.push_back(sideOnly(64, 2, false));
    stereo.frames.push_back(text(encodePlainFrame(std::vector<uint8_t>(9408, 0x69))));
    write(folder / "stereo-64x-encoded-side-plain", stereo.bytes());

    for (int32_t rateIndex = 0; rateIndex < 3; ++rateIndex) {
        for (const int32_t channelCount : { 1, 5, 6 }) {
            const int32_t fsMultiple = fsMultiples[rateIndex];
            DstFile file;
            file.sampleRate = static_cast<uint32_t>(fsMultiple * 44100);
            file.channelCount = channelCount;
            file.frames = { sideOnly(fsMultiple, channelCount, true), sideOnly(fsMultiple, channelCount, false) };
            write(folder / ("side-" + std::to_string(fsMultiple) + "x" + std::to_string(channelCount) + "ch"),
                file.bytes());
        }
    }

    DstFile concealed;
    concealed.channelCount = 1;
    concealed.announcedFrames = 2;
    concealed.frames = { sideOnly(64, 1, false), encodedMusic(64, 1, 5, 1).front() + "\xff\xff" };
    write(folder / "concealed-64x1ch", concealed.bytes());

    DstFile empty;
    empty.extraProperties = testkit::chunk("ABSS", std::string(8, '\0'));
    write(folder / "no-frames", empty.bytes());

    // Albums with tags: the metadata kept behind the sound, and the DSF layouts and tags.
    DstFile tagged;
    tagged.extraProperties = testkit::chunk("ID3 ", testkit::id3v23Tag("Title", "Artist"));
    tagged.frames = { sideOnly(64, 2, false) };
    tagged.afterSound = testkit::chunk("DIIN", testkit::countedTextChunk("DITI", "Title") + testkit::countedTextChunk("DIAR", "Artist"))
        + testkit::comtChunk({ { 0, "general" }, { 1, "channel" } }) + testkit::chunk("MANF", "maker");
    write(folder / "tagged-64x2ch", tagged.bytes());
    DstFile surround;
    surround.channelCount = 6;
    surround.channelIds = { "MLFT", "MRGT", "LS  ", "RS  ", "C   ", "LFE " };
    surround.frames = { sideOnly(64, 6, false) };
    surround.afterSound = testkit::chunk("DIIN", testkit::countedTextChunk("DITI", "Title"));
    write(folder / "tagged-64x6ch-surrounds-first", surround.bytes());
    DstFile numbered;
    numbered.sampleRate = 5644800;
    numbered.channelCount = 3;
    numbered.channelIds = { "C001", "C002", "C003" };
    numbered.frames = { sideOnly(128, 3, false) };
    numbered.afterSound = testkit::chunk("ID3 ", "TAG, no ID3v2 tag");
    write(folder / "numbered-128x3ch", numbered.bytes());
}

// Dropped-file seeds: headers the drop window's check accepts or refuses, each for its own rule.
// The check stops at the "DST " chunk, so the sound data is left out.
void writeDroppedFileSeeds(const std::filesystem::path& folder)
{
    using testkit::chunk;
    using testkit::container;
    const std::string version = chunk("FVER", testkit::bigEndianBytes(4, 0x01050000));
    const std::string dst = chunk("DST ", testkit::frteChunk(1));
    const auto form = [&](const std::string& properties, const std::string& sound) {
        return container("FRM8", "DSD ", version + container("PROP", "SND ", properties) + sound);
    };
    const std::string cmpr = testkit::cmprChunk("DST ", "DST Encoded");
    const std::string stereo = testkit::fsChunk(2822400) + testkit::chnlChunk(2) + cmpr;
    write(folder / "stereo-64x", form(stereo, dst));
    write(folder / "six-128x-abss-lsco", form(testkit::fsChunk(5644800) + testkit::chnlChunk(6) + cmpr
            + chunk("ABSS", std::string(8, '\0')) + chunk("LSCO", std::string(2, '\0')) + chunk("COMT", "odd"),
        dst));
    write(folder / "plain-dsd", form(testkit::fsChunk(2822400) + testkit::chnlChunk(2)
            + testkit::cmprChunk("DSD ", "not compressed"), chunk("DSD ", std::string(16, '\0'))));
    write(folder / "index-before-sound", form(stereo, chunk("DSTI", std::string(8, '\0')) + dst));
    write(folder / "rate-256x", form(testkit::fsChunk(11289600) + testkit::chnlChunk(2) + cmpr, dst));
    write(folder / "only-sound", container("FRM8", "DSD ", dst));
}

// Encode seeds: a byte for the geometry (as for frames), a byte of options, a byte with the frame
// count, then DSD that the target repeats to fill the frames.
void writeEncodeSeeds(const std::filesystem::path& folder)
{
    const auto seed = [&](const std::string& name, int32_t rateIndex, int32_t channelCount, uint8_t options,
                          uint8_t frames, const std::vector<uint8_t>& dsd) {
        write(folder / name, std::string(1, static_cast<char>(rateIndex + 3 * (channelCount - 1)))
                + static_cast<char>(options) + static_cast<char>(frames) + text(dsd));
    };
    std::vector<uint8_t> stereoMusic = music(64, 2, 6);
    stereoMusic.resize(4000);
    seed("music-64x2ch", 0, 2, 0x01, 2, stereoMusic);
    seed("music-128x2ch-full-segments", 1, 2, 0x05 | 0x80, 2, stereoMusic);
    seed("silence-256x6ch", 2, 6, 0x03, 0, std::vector<uint8_t>(6, 0x69));
    seed("ones-64x3ch-half-always", 0, 3, 0x10, 2, { 0xFF, 0xFF, 0xFE });
    seed("music-64x1ch-full-order-9", 0, 1, 0x24, 0x10, music(64, 1, 7));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: marlune_fuzz_seeds <corpus folder>\n");
        return 1;
    }
    const std::filesystem::path corpus = argv[1];
    std::filesystem::create_directories(corpus / "frame");
    std::filesystem::create_directories(corpus / "convert");
    std::filesystem::create_directories(corpus / "droppedfile");
    std::filesystem::create_directories(corpus / "encode");
    writeFrameSeeds(corpus / "frame");
    writeConvertSeeds(corpus / "convert");
    writeDroppedFileSeeds(corpus / "droppedfile");
    writeEncodeSeeds(corpus / "encode");
    return 0;
}
