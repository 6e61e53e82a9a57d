// Prints, for music-like DSD at 64 x 44100 Hz in stereo and in 6 channels, the size of the DST
// file as a share of the DSD file and the encoding speed in multiples of real time (CPU time of
// one core), by default and at the lowest and highest refinement level, beside WavPack's lossless
// DSD mode (`wavpack -h`) on the same DSD file. A second line gives the default's wall time on two
// threads, as kestrafold-encode runs where it has two cores.
// Usage: marlune_encoder_bench [seconds]   (default 10)
#include "dsdiff/DsdOutputWriter.h"
#include "dsdiff/DstOutputWriter.h"
#include "encoder/DstFrameEncoder.h"
#include "encoder/EncodingPipeline.h"
#include "signal/DsdSignalGenerator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/times.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace marlune;

double cpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// CPU seconds of the finished child processes.
double childCpuSeconds()
{
    struct tms times {};
    ::times(&times);
    return static_cast<double>(times.tms_cutime + times.tms_cstime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Figures {
    double share = 0;        // output size / DSD file size
    double realTime = 0;     // seconds of sound per CPU second
};

Figures encodeWithDst(const std::vector<std::vector<uint8_t>>& frames, int32_t channelCount, double seconds,
    const std::string& dstName, uint64_t dsdBytes, const EncoderOptions& options)
{
    DstFrameEncoder encoder(64, channelCount, options);
    DstOutputWriter writer;
    writer.openOutput(channelCount, dstName, 64);
    double encoding = 0;
    // In pairs, as kestrafold-encode does.
    for (std::size_t f = 0; f < frames.size(); f += 2) {
        const double start = cpuSeconds();
        if (f + 1 == frames.size()) {
            const auto encoded = encoder.encode(frames[f]);
            encoding += cpuSeconds() - start;
            writer.appendFrame(encoded);
            break;
        }
        const auto encoded = encoder.encodePair(frames[f], frames[f + 1]);
        encoding += cpuSeconds() - start;
        writer.appendFrame(encoded.payloads[0]);
        writer.appendFrame(encoded.payloads[1]);
    }
    writer.finishOutput();
    return {static_cast<double>(std::filesystem::file_size(dstName)) / static_cast<double>(dsdBytes), seconds / encoding};
}

// Wall time: the default on two threads, the output thrown away; the median of three runs, as wall
// time drifts more than CPU time on a shared machine.
double twoThreadRealTime(const std::vector<std::vector<uint8_t>>& frames, int32_t channelCount, double seconds)
{
    std::array<double, 3> runs{};
    for (double& run : runs) {
        DstFrameEncoder encoder(64, channelCount);
        std::size_t next = 0;
        const auto source = [&](std::span<uint8_t> frame) {
            if (next == frames.size())
                return false;
            std::copy(frames[next].begin(), frames[next].end(), frame.begin());
            ++next;
            return true;
        };
        const auto start = std::chrono::steady_clock::now();
        encodeFrames(encoder, 2, source, [](std::span<const uint8_t>, bool) {});
        run = seconds / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

Figures encodeWithWavPack(const std::string& dsdName, const std::string& wvName, double seconds, uint64_t dsdBytes)
{
    const std::string command = "wavpack -h -q -y '" + dsdName + "' -o '" + wvName + "' >/dev/null 2>&1";
    const double before = childCpuSeconds();
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(wvName))
        return {};
    const double cpu = childCpuSeconds() - before;
    return {static_cast<double>(std::filesystem::file_size(wvName)) / static_cast<double>(dsdBytes), seconds / cpu};
}

void benchmark(int32_t channelCount, double seconds, const std::filesystem::path& folder)
{
    SignalSettings settings;
    settings.channelCount = channelCount;
    settings.seconds = seconds;
    DsdSignalGenerator generator(settings);
    std::vector<std::vector<uint8_t>> frames(static_cast<std::size_t>(generator.frameCount()),
        std::vector<uint8_t>(generator.frameByteCount()));
    const std::string dsdName = (folder / "music.dff").string();
    {
        std::ostringstream quiet;
        DsdOutputWriter writer;
        writer.openOutput(channelCount, dsdName, 64, quiet);
        for (auto& frame : frames) {
            generator.renderFrame(frame);
            writer.appendFrame(frame);
        }
        writer.finishOutput();
    }
    const uint64_t dsdBytes = std::filesystem::file_size(dsdName);
    const double soundSeconds = static_cast<double>(frames.size()) / 75;
    const std::string dstName = (folder / "music.dst.dff").string();
    const auto atLevel = [&](int32_t level) {
        EncoderOptions options;
        options.refinementLevel = level;
        return encodeWithDst(frames, channelCount, soundSeconds, dstName, dsdBytes, options);
    };
    const Figures dst = encodeWithDst(frames, channelCount, soundSeconds, dstName, dsdBytes, {});
    const double twoThreads = twoThreadRealTime(frames, channelCount, soundSeconds);
    const Figures leastSquares = atLevel(0);
    const Figures thorough = atLevel(EncoderOptions::maxRefinementLevel);
    const Figures wavPack = encodeWithWavPack(dsdName, (folder / "music.wv").string(), soundSeconds, dsdBytes);
    std::printf("music, 64 x 44100 Hz, %d channels, %.0f s:\n", channelCount, soundSeconds);
    std::printf("  %-24s %6.3f of the DSD file   %6.1f x real time\n", "DST (kestrafold-encode)", dst.share, dst.realTime);
    std::printf("  %-24s %6.3f of the DSD file   %6.1f x real time (wall time)\n", "DST on two threads", dst.share,
        twoThreads);
    std::printf("  %-24s %6.3f of the DSD file   %6.1f x real time\n", "DST, --refine 0", leastSquares.share,
        leastSquares.realTime);
    std::printf("  %-24s %6.3f of the DSD file   %6.1f x real time\n", "DST, --refine 3", thorough.share,
        thorough.realTime);
    if (wavPack.share > 0)
        std::printf("  %-24s %6.3f of the DSD file   %6.1f x real time\n", "WavPack -h", wavPack.share, wavPack.realTime);
    else
        std::printf("  %-24s not available (install the Debian package wavpack)\n", "WavPack -h");
}

} // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const double seconds = argc > 1 ? std::strtod(argv[1], &end) : 10;
    if (argc > 2 || (argc > 1 && *end != '\0') || !(seconds > 0 && seconds <= DsdSignalGenerator::maxSeconds)) {
        std::fprintf(stderr, "usage: %s [seconds of music, default 10]\n", argv[0]);
        return 2;
    }
    const auto folder = std::filesystem::temp_directory_path() / ("marlune-encoder-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const int32_t channelCount : {2, 6})
        benchmark(channelCount, seconds, folder);
    std::filesystem::remove_all(folder);
    return 0;
}
