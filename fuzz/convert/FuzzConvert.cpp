// Fuzz target: one input file through the whole converter, as kestrafold runs it: the DSDIFF
// reader, the geometry checks, the frame loop, the decoder and the output writer.
//
// Besides crashes, hangs and what the sanitizers report, it catches outcomes that would mislead
// a user: an exit code other than 0, 1 or 2, a failure without a message, and an output whose
// header disagrees with the exit code. A finished conversion (0, or 2 with concealed frames) must
// leave sizes that describe the whole file, with the metadata chunks kept behind the sound filling
// the rest of the form; a failed one (1) must leave zero sizes, the mark of an incomplete output,
// and never half a frame. One input in four is converted to DSF instead (chosen by a hash of the
// input, so a failing input fails again), whose finished output must read back whole: its sizes,
// its sample count, zero padding, and the tag at its end.
#include "driver/Conversion.h"
#include "dsdiff/Chunk.h"
#include "fuzz/common/FrameClock.h"
#include "tests/testkit/DsfReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using marlune::fuzz::FrameClock;

// A private folder in memory for this process's input and output files. It is removed when the
// process ends normally; libFuzzer ends an interrupted or crashed run without that.
class Scratch {
public:
    Scratch()
        : folder_("/dev/shm/marlune-fuzz-convert-" + std::to_string(getpid()))
    {
        std::filesystem::create_directories(folder_);
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string input() const { return (folder_ / "in.dff").string(); }
    std::string output(bool dsf) const { return (folder_ / (dsf ? "out.dsf" : "out.dff")).string(); }

private:
    std::filesystem::path folder_;
};

// The one call of the converter: `kestrafold -i input -o output` on one decoding thread, so that
// a frame's CPU time is its own and the fuzzer has the core to itself. frameDone hears of every
// converted frame with the count so far. Returns the conversion's result.
marlune::ConversionResult runConverter(const std::string& input, const std::string& output, std::ostream& out,
    std::ostream& err, const std::function<void(uint32_t)>& frameDone)
{
    marlune::ConversionRequest request;
    request.inputName = input;
    request.outputName = output;
    request.format = marlune::outputFormatFor(output);
    request.threadCount = 1;
    request.out = &out;
    request.err = &err;
    request.progress = [&](const marlune::ConversionProgress& progress) { frameDone(progress.framesDone); };
    return marlune::convert(request);
}

[[noreturn]] void fail(const std::string& what, int exitCode, const std::string& out, const std::string& err)
{
    std::fprintf(stderr, "%s (exit code %d)\n--- standard output:\n%s--- standard error:\n%s---\n", what.c_str(),
        exitCode, out.c_str(), err.c_str());
    std::abort();
}

uint64_t bigEndianAt(const std::string& bytes, std::size_t offset, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
    return value;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A failure's message is on standard error, or it is the last line on standard output, behind the
// progress lines.
uint32_t littleEndianAt(const std::string& bytes, std::size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

// Warnings alone: damaged metadata left out, a channel layout assumed.
bool onlyWarnings(const std::string& err)
{
    for (std::size_t line = 0; line < err.size(); line = err.find('\n', line) + 1)
        if (err.compare(line, 9, "WARNING: ") != 0)
            return false;
    return err.empty() || endsWith(err, "\n");
}

bool hasFailureMessage(const std::string& out, const std::string& err)
{
    if (!err.empty())
        return endsWith(err, "\n");
    if (!endsWith(out, "\n"))
        return false;
    const std::size_t lineStart = out.rfind('\n', out.size() - 2);
    const std::string lastLine = out.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    for (const char* progress : { "Input filename     : ", "Samplefrequency    : ", "Number of channels : ",
             "Output filename    : " })
        if (lastLine.rfind(progress, 0) == 0)
            return false;
    return true;
}

// The parts of an output's header that tell whether it claims to be complete.
struct OutputHeader {
    uint64_t fileSize = 0;
    uint64_t formSize = 0;
    uint64_t soundDataSize = 0;
    uint64_t headerSize = 0;
    uint64_t frameBytes = 0;
    double samplesPerFrame = 0;
};

bool readOutputHeader(const std::string& path, OutputHeader& header)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes(122 + 4 * 255, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() < 122 || bytes.compare(0, 4, "FRM8") != 0)
        return false;
    const uint64_t channelCount = static_cast<uint8_t>(bytes[77]);
    const uint64_t fsMultiple = bigEndianAt(bytes, 60, 4) / 44100;
    header.headerSize = 122 + 4 * channelCount;
    if (bytes.size() < header.headerSize)
        return false;
    header.fileSize = std::filesystem::file_size(path);
    header.formSize = bigEndianAt(bytes, 4, 8);
    header.soundDataSize = bigEndianAt(bytes, header.headerSize - 8, 8);
    header.frameBytes = fsMultiple * 588 / 8 * channelCount;
    header.samplesPerFrame = static_cast<double>(header.frameBytes) * 8;
    return header.frameBytes > 0;
}

// The chunks behind the sound: each header's size leads exactly to the next, up to the file's end.
bool metadataChunksFit(const std::string& path, uint64_t position, uint64_t fileSize)
{
    std::ifstream file(path, std::ios::binary);
    while (position < fileSize) {
        unsigned char header[marlune::chunkHeaderBytes];
        file.seekg(static_cast<std::streamoff>(position));
        if (fileSize - position < sizeof header || !file.read(reinterpret_cast<char*>(header), sizeof header))
            return false;
        const uint64_t size = marlune::parseChunkHeader(header).size;
        if (size > fileSize - position - 12)
            return false;
        position += 12 + size + size % 2;
    }
    return position == fileSize;
}

void checkOutcome(const marlune::ConversionResult& result, const std::string& out, const std::string& err,
    const std::string& output, uint32_t framesDone, const FrameClock& clock)
{
    const int exitCode = result.exitCode;
    if (exitCode != marlune::exitSuccess && exitCode != marlune::exitFailure && exitCode != marlune::exitConcealed)
        fail("Unexpected exit code", exitCode, out, err);
    const bool outputExists = std::filesystem::exists(output);

    if (exitCode == marlune::exitFailure) {
        if (!hasFailureMessage(out, err))
            fail("A failure without its message", exitCode, out, err);
        if (!outputExists)
            return;
        OutputHeader header;
        if (!readOutputHeader(output, header))
            fail("A failed conversion left an output without a whole header", exitCode, out, err);
        if (header.formSize != 0 || header.soundDataSize != 0)
            fail("A failed conversion left an output whose header claims sizes", exitCode, out, err);
        if ((header.fileSize - header.headerSize) % header.frameBytes != 0)
            fail("A failed conversion left part of a frame", exitCode, out, err);
        clock.checkBudget(header.samplesPerFrame);
        return;
    }

    OutputHeader header;
    if (!outputExists || !readOutputHeader(output, header))
        fail("A finished conversion without its output header", exitCode, out, err);
    // The metadata chunks kept from the input follow the sound, within the form.
    if (header.formSize != header.fileSize - 12 || header.soundDataSize > header.fileSize - header.headerSize)
        fail("A finished conversion whose output sizes disagree with its length", exitCode, out, err);
    if (!metadataChunksFit(output, header.headerSize + header.soundDataSize, header.fileSize))
        fail("A finished conversion whose metadata chunks do not fill the rest of the form", exitCode, out, err);
    if (header.soundDataSize != static_cast<uint64_t>(framesDone) * header.frameBytes)
        fail("A finished conversion whose output does not hold every frame it converted", exitCode, out, err);
    if (exitCode == marlune::exitSuccess && !onlyWarnings(err))
        fail("A clean conversion that printed an error", exitCode, out, err);
    if (result.framesWritten != framesDone)
        fail("A finished conversion whose result disagrees with its progress", exitCode, out, err);
    if (exitCode == marlune::exitConcealed && result.concealedFrames == 0 && !result.endedEarly)
        fail("A conversion that ended with 2 without saying why", exitCode, out, err);
    if (result.concealedFrames != 0
        && (err.find("ERROR: Arithmetic decoding error!\n") == std::string::npos || err.find("WARNING: ") == std::string::npos))
        fail("Concealed frames without their messages", exitCode, out, err);
    if (result.endedEarly && err.find("WARNING: The DST sound data ends early") == std::string::npos)
        fail("Frames that ended early without their message", exitCode, out, err);
    clock.checkBudget(header.samplesPerFrame);
}

// A DSF output: a failed conversion leaves none (a layout DSF cannot hold) or one whose sizes are
// zero; a finished one reads back whole.
void checkDsfOutcome(const marlune::ConversionResult& result, const std::string& out, const std::string& err,
    const std::string& output, uint32_t framesDone, const FrameClock& clock)
{
    const int exitCode = result.exitCode;
    if (exitCode != marlune::exitSuccess && exitCode != marlune::exitFailure && exitCode != marlune::exitConcealed)
        fail("Unexpected exit code", exitCode, out, err);
    std::ifstream file(output, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (exitCode == marlune::exitFailure) {
        if (!hasFailureMessage(out, err))
            fail("A failure without its message", exitCode, out, err);
        if (!bytes.empty() && (bytes.size() < 92 || bytes.compare(12, 16, std::string(16, '\0')) != 0))
            fail("A failed DSF conversion left an output whose header claims sizes", exitCode, out, err);
        if (!bytes.empty()) // the channel count and the sample rate of its "fmt " chunk
            clock.checkBudget(static_cast<double>(littleEndianAt(bytes, 52)) * (littleEndianAt(bytes, 56) / 44100 * 588));
        return;
    }
    if (exitCode == marlune::exitSuccess && !onlyWarnings(err))
        fail("A clean conversion that printed an error", exitCode, out, err);
    marlune::testkit::DsfFile dsf;
    try {
        dsf = marlune::testkit::readDsf(bytes);
    } catch (const std::exception& error) {
        fail(std::string("A finished DSF output that does not read back: ") + error.what(), exitCode, out, err);
    }
    const uint64_t bytesPerChannel = dsf.sampleRate / 44100 * 588 / 8;
    if (dsf.fileSize != bytes.size() || dsf.sampleCount != framesDone * bytesPerChannel * 8 || !dsf.paddingIsZero
        || dsf.sampleCount > (dsf.dataSize - 12) / dsf.channelCount * 8 || result.framesWritten != framesDone)
        fail("A finished DSF output whose sizes or sound disagree with what was converted", exitCode, out, err);
    if (dsf.tagOffset != 0 && (dsf.tagOffset != 92 + dsf.dataSize - 12 || dsf.tag.compare(0, 3, "ID3") != 0))
        fail("A finished DSF output whose tag is not an ID3v2 tag at its end", exitCode, out, err);
    clock.checkBudget(static_cast<double>(dsf.channelCount) * static_cast<double>(bytesPerChannel) * 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const Scratch scratch;
    const std::string input = scratch.input();
    const bool dsf = std::hash<std::string_view> {}(std::string_view(reinterpret_cast<const char*>(data), size)) % 4 == 0;
    const std::string output = scratch.output(dsf);
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::filesystem::remove(output);

    std::ostringstream out;
    std::ostringstream err;
    FrameClock clock;
    uint32_t framesDone = 0;
    const marlune::ConversionResult result = runConverter(input, output, out, err, [&](uint32_t frames) {
        framesDone = frames;
        clock.frameDone(frames - 1);
    });
    if (dsf)
        checkDsfOutcome(result, out.str(), err.str(), output, framesDone, clock);
    else
        checkOutcome(result, out.str(), err.str(), output, framesDone, clock);
    // An output can be large: leave nothing behind in memory between runs, nor after the last.
    std::filesystem::remove(output);
    return 0;
}
