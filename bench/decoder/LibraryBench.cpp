// Prints how fast libmarlune's C interface decodes beside the converter's own decoder (the fast
// reconstruction, called as the frame loop calls it), on one thread, in the same process and on
// the same frames: music-like DSD64 stereo from the generator, coded by the encoder. Passes of
// the two alternate, so that a slow spell of the machine falls on both.
//
// Usage: marlune_library_bench [--seconds S] [--repeats N]
#include "BenchMaterial.h"

#include "marlune/dst.h"

#include "dst/Decoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using namespace marlune;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One pass over the frames with the converter's decoder; false when a frame decoded wrongly.
bool decodeInternally(DecoderState& state, const bench::BenchMaterial& material)
{
    bool identical = true;
    for (std::size_t frame = 0; frame < material.frames.size(); ++frame) {
        const auto& bytes = material.frames[frame];
        std::copy(bytes.begin(), bytes.end(), state.frameBuffer.begin());
        identical &= decodeFrame(state, static_cast<int32_t>(frame), static_cast<int32_t>(bytes.size())) == 0
            && std::equal(material.dsd[frame].begin(), material.dsd[frame].end(), state.outputBuffer.begin());
    }
    return identical;
}

// One pass over the frames through the C interface.
bool decodeThroughLibrary(marlune_dst_decoder* decoder, std::vector<uint8_t>& dsd, const bench::BenchMaterial& material)
{
    bool identical = true;
    for (std::size_t frame = 0; frame < material.frames.size(); ++frame) {
        const auto& bytes = material.frames[frame];
        identical &= marlune_dst_decode_frame(decoder, bytes.data(), bytes.size(), dsd.data()) == MARLUNE_OK
            && dsd == material.dsd[frame];
    }
    return identical;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 10;
    int repeats = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (option == "--repeats" && i + 1 < argc)
            repeats = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--repeats N]\n", argv[0]);
            return 1;
        }
    }
    const bench::BenchMaterial material = bench::makeMaterial({SignalKind::music, 64, 2, 1, seconds, -6});
    DecoderState state;
    initDecoder(state, material.fsMultiple, material.channelCount);
    marlune_dst_decoder* decoder = marlune_dst_decoder_create(material.channelCount, material.fsMultiple);
    std::vector<uint8_t> dsd(marlune_dst_frame_bytes(decoder));

    std::vector<double> internalTimes;
    std::vector<double> libraryTimes;
    bool identical = true;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        auto start = Clock::now();
        identical &= decodeInternally(state, material);
        internalTimes.push_back(secondsSince(start));
        start = Clock::now();
        identical &= decodeThroughLibrary(decoder, dsd, material);
        libraryTimes.push_back(secondsSince(start));
    }
    marlune_dst_decoder_destroy(decoder);

    const double channelSamples = static_cast<double>(material.frames.size()) * bytesPerChannelAt(material.fsMultiple)
        * 8 * material.channelCount;
    const double internal = median(internalTimes);
    const double library = median(libraryTimes);
    std::printf("%zu frames of DSD64 stereo music, median of %d passes, one thread\n", material.frames.size(), repeats);
    std::printf("converter's decoder : %.2f ns per channel-sample, %.1f x real time\n", internal * 1e9 / channelSamples,
        seconds / internal);
    std::printf("C library           : %.2f ns per channel-sample, %.1f x real time (%.3f x the converter's time)\n",
        library * 1e9 / channelSamples, seconds / library, library / internal);
    std::printf("every frame decoded to its DSD: %s\n", identical ? "yes" : "NO");
    return identical ? 0 : 1;
}
