// Prints the decoder's speed and memory: for music-like content at 64 times stereo, 64 times six
// channels, 128 times and 256 times stereo, the reference and the fast reconstruction on one
// thread and on every core, as decoded by the converter's frame loop (frames from memory, the
// output checked against the encoded DSD and dropped).
//
// Usage: marlune_decoder_bench [--repeats N] [--seconds S]
//        marlune_decoder_bench --write-file PATH MINUTES   (a long DSD64 stereo DST file, for
//                                                            measuring a whole conversion)
//        marlune_decoder_bench --profile fast|reference [PASSES [THREADS]]
//                                                           (1 s of 64 times stereo, in this
//                                                            process: for perf and callgrind)
#include "BenchMaterial.h"

#include "driver/FrameDecoding.h"
#include "dst/DecoderState.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace marlune;
using bench::BenchMaterial;

// Holds for each rate measured here, as frames grow with the rate: at 64 times, 4704 bytes * 8 *
// 75 = 2822400 samples per second and channel.
constexpr double framesPerSecondOfSound = 75;

struct Content {
    const char* name;
    int32_t fsMultiple;
    int32_t channelCount;
    double seconds; // of sound; the longer rates need fewer
};

// Sent from the child to the parent as raw bytes, so it must stay trivially copyable: no strings,
// vectors or pointers.
struct Figures {
    double seconds = 0;      // median wall time of one pass over the material
    double cpuSeconds = 0;   // median processor time of one pass, all threads
    double fastestSeconds = 0; // the quickest pass: the least disturbed by other work on the machine
    double peakMiB = 0;      // peak resident memory that the decoding added
    bool identical = false;  // every frame decoded to its DSD
};

// The clock adds up the processor time of the threads in this process, so with several threads a
// pass can show more of it than wall time.
double processorSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + 1e-9 * static_cast<double>(time.tv_nsec);
}

double residentMiB()
{
    // The line reads like "VmRSS:   2048 kB". Six characters are passed over, atof() skips the
    // blanks and stops at the unit, and 2048 / 1024 gives 2 MiB. Without such a line the result is
    // 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

// Decodes the whole material `repeats` times through decodeFrames(), with a source that copies
// frames from memory and a sink that compares the result. Copying and comparing lie inside the
// timed span and are part of the figures. `repeats` must be at least 1, or the medians would index
// empty vectors.
Figures timeDecoding(const BenchMaterial& material, Reconstruction reconstruction, unsigned threads, int repeats)
{
    Figures figures;
    figures.identical = true;
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        // Starts at 0 in each pass; the source returns false once the frames are used up, which
        // ends the pass.
        std::size_t next = 0;
        const FrameSource source = [&](std::span<uint8_t> frameBuffer, int32_t& frameByteCount) {
            if (next == material.frames.size())
                return false;
            const auto& frame = material.frames[next++];
            std::copy(frame.begin(), frame.end(), frameBuffer.begin());
            frameByteCount = static_cast<int32_t>(frame.size());
            return true;
        };
        // The size is compared before memcmp(), which would otherwise read past the shorter
        // buffer. One wrong frame in one pass leaves `identical` false for good.
        const FrameSink sink = [&](uint32_t frameNumber, bool concealed, std::span<const uint8_t> dsd) {
            const auto& expected = material.dsd[frameNumber];
            if (concealed || dsd.size() != expected.size() || std::memcmp(dsd.data(), expected.data(), dsd.size()) != 0)
                figures.identical = false;
        };
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processorSeconds();
        decodeFrames(material.fsMultiple, material.channelCount, threads, source, sink, reconstruction);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpuTimes.push_back(processorSeconds() - cpuStart);
    }
    // Wall and processor times are sorted apart, so their medians may come from different passes.
    // Five passes give index 2, the middle one; four give index 2 as well, the slower of the
    // middle two.
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    figures.seconds = times[times.size() / 2];
    figures.cpuSeconds = cpuTimes[cpuTimes.size() / 2];
    figures.fastestSeconds = times.front();
    return figures;
}

// Runs the timing in a child process, so that its peak memory is its own.
Figures measure(const BenchMaterial& material, Reconstruction reconstruction, unsigned threads, int repeats)
{
    int channel[2];
    if (pipe(channel) != 0)
        std::exit(1);
    // Rows printed so far appear before the long measurement, and fork() copies no pending text
    // into the child.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // Taken after the fork, so that it includes the material inherited from the parent;
        // subtracting it from the peak leaves what the decoding added.
        const double before = residentMiB();
        Figures figures = timeDecoding(material, reconstruction, threads, repeats);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        figures.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024 - before;
        // A few dozen bytes, less than a pipe takes in one piece, so the write does not wait for
        // the parent to read.
        const ssize_t written = write(channel[1], &figures, sizeof figures);
        // Unlike exit(), this runs no exit handlers and flushes no streams taken over from the
        // parent.
        _exit(written == sizeof figures ? 0 : 1);
    }
    // With the parent's write end closed, read() returns 0 if the child dies without writing; left
    // open, it would wait for ever.
    close(channel[1]);
    Figures figures;
    // When nothing arrives, the figures keep their defaults, and `identical` being false marks the
    // row as DIFFERENT.
    if (read(channel[0], &figures, sizeof figures) != sizeof figures)
        std::fprintf(stderr, "measurement failed\n");
    close(channel[0]);
    // Collects the ended child, so that the next measurement does not overlap with this one.
    waitpid(child, nullptr, 0);
    return figures;
}

void printFigures(const Content& content, const BenchMaterial& material, const char* path, unsigned threads,
    const Figures& figures, double referenceSeconds)
{
    const double frames = static_cast<double>(material.frames.size());
    // For 300 frames of 64 times stereo this is 300 * 4704 * 8 * 2 = 22579200. A pass of 0.5 s
    // then prints as 22.14 ns per sample and as 300 / 75 / 0.5 = 8 times real time.
    const double channelSamples = frames * bytesPerChannelAt(content.fsMultiple) * 8 * content.channelCount;
    std::printf("%-16s %-9s %7u %9.2f %11.1f %10.0f %8.2fx %9.2f %9.1f  %s\n", content.name, path, threads,
        figures.seconds * 1e9 / channelSamples, frames / framesPerSecondOfSound / figures.seconds,
        frames / figures.seconds, referenceSeconds / figures.seconds, figures.cpuSeconds * 1e9 / channelSamples,
        figures.peakMiB, figures.identical ? "identical" : "DIFFERENT");
}

// Puts the highest byte first: bigEndian(2, 75) gives the bytes 00 4B. Bits beyond `width` bytes
// are cut off, and `width` may be at most 8, as a shift by 64 or more is undefined.
std::string bigEndian(int width, uint64_t value)
{
    std::string bytes(static_cast<std::size_t>(width), '\0');
    for (int i = 0; i < width; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (width - 1 - i)));
    return bytes;
}

// The size field leaves out the padding byte: 3 bytes of data make 4 + 8 + 3 + 1 = 16 bytes with a
// size of 3.
std::string chunk(const std::string& id, const std::string& data)
{
    return id + bigEndian(8, data.size()) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}

// A DSD64 stereo DST file of `minutes`, the bench material's frames over and over, written as it
// goes: for timing and measuring a whole conversion of a long file.
int writeLongFile(const char* path, double minutes)
{
    const BenchMaterial material = bench::makeMaterial({SignalKind::music, 64, 2, 1, 4, -6});
    const auto frameCount = static_cast<uint64_t>(minutes * 60 * framesPerSecondOfSound);
    uint64_t framesBytes = 0;
    // The sizes stand in the header ahead of the frames, so they are added up before anything is
    // written. A frame of 3001 bytes takes 12 for id and size, 3001, and 1 of padding: 3014.
    for (uint64_t frame = 0; frame < frameCount; ++frame) {
        const uint64_t size = material.frames[frame % material.frames.size()].size();
        framesBytes += 12 + size + size % 2;
    }
    // The byte 0x0b is the length of "DST Encoded", 11 characters. It is a separate character
    // because in one literal the D of "DST" would be read as a further hex digit.
    const std::string properties = std::string("SND ") + chunk("FS  ", bigEndian(4, 2822400))
        + chunk("CHNL", bigEndian(2, 2) + "SLFTSRGT") + chunk("CMPR", std::string("DST ") + '\x0b' + "DST Encoded");
    const std::string frte = chunk("FRTE", bigEndian(4, frameCount) + bigEndian(2, 75));
    const uint64_t soundBytes = frte.size() + framesBytes;
    const std::string head = chunk("FVER", bigEndian(4, 0x01050000)) + chunk("PROP", properties);
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return 1;
    // The outer size counts the 4 bytes of "DSD " and the 12 of the sound chunk's id and size, but
    // not its own first 12. The sound chunk is put together by hand, since chunk() would need its
    // data in memory.
    const std::string header = std::string("FRM8") + bigEndian(8, 4 + head.size() + 12 + soundBytes) + "DSD " + head
        + "DST " + bigEndian(8, soundBytes) + frte;
    std::fwrite(header.data(), 1, header.size(), file);
    for (uint64_t frame = 0; frame < frameCount; ++frame) {
        const auto& bytes = material.frames[frame % material.frames.size()];
        const std::string id = std::string("DSTF") + bigEndian(8, bytes.size());
        std::fwrite(id.data(), 1, id.size(), file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        // Keeps the next chunk at an even offset; this byte is in framesBytes but not in the
        // frame's own size field.
        if (bytes.size() % 2)
            std::fputc(0, file);
    }
    // Closing writes out what is still buffered, so a full disk may show up here.
    return std::fclose(file) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    int repeats = 5;
    // Scales the seconds in the table below, whose first entry has 4: "--seconds 8" gives 2, and
    // so 8, 4, 4 and 2 seconds of sound.
    double secondsScale = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--write-file" && i + 2 < argc)
            return writeLongFile(argv[i + 1], std::atof(argv[i + 2]));
        if (option == "--profile" && i + 1 < argc) {
            const BenchMaterial material = bench::makeMaterial({SignalKind::music, 64, 2, 1, 1, -6});
            // A word other than "fast" selects the reference.
            const auto path = std::string(argv[i + 1]) == "fast" ? Reconstruction::fast : Reconstruction::reference;
            const int passes = i + 2 < argc ? std::max(1, std::atoi(argv[i + 2])) : 15;
            const unsigned threads = i + 3 < argc ? static_cast<unsigned>(std::max(1, std::atoi(argv[i + 3]))) : 1;
            // Called without measure(), so that a profiler sees the decoding in this process;
            // peakMiB stays 0 and is not printed.
            const Figures figures = timeDecoding(material, path, threads, passes);
            const double channelSamples = static_cast<double>(material.frames.size()) * 4704 * 8 * 2;
            std::printf("%.2f ns per channel-sample (processor time), %.2f (wall), %.2f (quickest pass), %s\n",
                figures.cpuSeconds * 1e9 / channelSamples, figures.seconds * 1e9 / channelSamples,
                figures.fastestSeconds * 1e9 / channelSamples, figures.identical ? "identical" : "DIFFERENT");
            return 0;
        }
        // Text that is no number becomes 0 and is raised to 1, so there is at least one pass to
        // take a median of.
        if (option == "--repeats" && i + 1 < argc)
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (option == "--seconds" && i + 1 < argc)
            secondsScale = std::atof(argv[++i]) / 4;
        else {
            std::fprintf(stderr, "usage: %s [--repeats N] [--seconds S] | --write-file PATH MINUTES\n", argv[0]);
            return 2;
        }
    }

    const Content contents[] = {
        {"64x stereo", 64, 2, 4},
        {"64x 6 channels", 64, 6, 2},
        {"128x stereo", 128, 2, 2},
        {"256x stereo", 256, 2, 1},
    };
    const unsigned allCores = defaultThreadCount();
    std::printf("Music-like content from the generator, coded by the encoder; median of %d passes.\n", repeats);
    std::printf("ns/sample is wall time per channel-sample; speed-up is over the reference on one thread in this\n"
                "run; cpu ns is processor time per channel-sample, all threads together (on a shared machine the\n"
                "one-thread cpu ns is the steadier figure); peak is the resident memory the decoding added.\n\n");
    std::printf("%-16s %-9s %7s %9s %11s %10s %9s %9s %9s\n", "content", "path", "threads", "ns/sample", "x real time",
        "frames/s", "speed-up", "cpu ns", "peak MiB");
    for (const Content& content : contents) {
        // Made once in the parent; the child of each measurement inherits it through fork().
        const BenchMaterial material = bench::makeMaterial(
            {SignalKind::music, content.fsMultiple, content.channelCount, 1, content.seconds * secondsScale, -6});
        // The baseline: its seconds go into each row of this content, so its own speed-up prints
        // as 1.00x.
        const Figures reference = measure(material, Reconstruction::reference, 1, repeats);
        printFigures(content, material, "reference", 1, reference, reference.seconds);
        // With a single core this would repeat the row above.
        if (allCores > 1)
            printFigures(content, material, "reference", allCores,
                measure(material, Reconstruction::reference, allCores, repeats), reference.seconds);
        printFigures(content, material, "fast", 1, measure(material, Reconstruction::fast, 1, repeats),
            reference.seconds);
        if (allCores > 1)
            printFigures(content, material, "fast", allCores, measure(material, Reconstruction::fast, allCores, repeats),
                reference.seconds);
        std::printf("%-16s %zu frames (%d stored plain), %.3f coded bits per sample, filters of order %.0f on average\n\n",
            "", material.frames.size(), material.plainFrames, material.codedBitsPerSample, material.meanFilterOrder);
    }
    return 0;
}
