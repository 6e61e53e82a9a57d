#include "driver/Conversion.h"

#include "common/FatalError.h"
#include "common/OutputIsInput.h"
#include "driver/ConversionOptions.h"
#include "driver/FrameDecoding.h"
#include "driver/ProgressLine.h"
#include "dsdiff/DsdOutputWriter.h"
#include "dsdiff/DstInputReader.h"
#include "dst/DecoderState.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <unistd.h>

namespace marlune {

namespace {

// Output bytes of one frame: 588 × fsMultiple one-bit samples per channel.
int32_t frameBytesOf(int32_t fsMultiple, int32_t channelCount)
{
    return fsMultiple * 588 / 8 * channelCount;
}

// The decoder handles 64, 128 and 256 times 44100 Hz, holds the channel count in a signed
// 8-bit field, and needs a decoded frame to fit its output buffer. Anything else is refused
// before the output is created.
void checkGeometry(int32_t fsMultiple, int32_t channelCount)
{
    if (fsMultiple != 64 && fsMultiple != 128 && fsMultiple != 256)
        throw FatalError("ERROR: Unsupported sample rate (" + std::to_string(fsMultiple)
            + "xFS44): only 64, 128 and 256 times 44100 Hz can be converted!\n");
    if (channelCount < 1 || channelCount > 127
        || static_cast<std::size_t>(frameBytesOf(fsMultiple, channelCount)) > frameBufferSize)
        throw FatalError("ERROR: Unsupported number of channels (" + std::to_string(channelCount) + ")!\n");
}

struct ConcealedFrames {
    uint32_t count = 0;
    uint32_t first = 0;
};

// Runs one checked conversion from opening the input to closing the output.
ConcealedFrames convertFile(ConversionOptions& options, std::ostream& out, std::ostream& err,
    const ProgressCallback& progress, const ConversionSettings& settings)
{
    DstInputReader reader;
    reader.openInput(options.inputName, options.fsMultiple, options.channelCount, options.frameCount, out);
    checkGeometry(options.fsMultiple, options.channelCount);
    refuseOutputThatIsInput(options.inputName, options.outputName);

    DsdOutputWriter writer;
    writer.openOutput(options.channelCount, options.outputName, options.fsMultiple, out);

    // A file that announces its frame count converts exactly that many frames: the chunks behind
    // them are not even read.
    uint32_t framesRead = 0;
    const auto readFrame = [&](std::span<uint8_t> frameBuffer, int32_t& frameByteCount) {
        if (options.frameCount != 0 && framesRead >= options.frameCount)
            return false;
        if (reader.readNextFrame(frameBuffer, frameByteCount) != 0)
            return false;
        ++framesRead;
        return true;
    };
    // A frame whose arithmetic code fails its end check is replaced by the preceding frame (or
    // silence), and the output keeps its length.
    ConcealedFrames concealed;
    const auto writeFrame = [&](uint32_t frameNumber, bool frameConcealed, std::span<const uint8_t> dsd) {
        if (frameConcealed) {
            err << "ERROR: Arithmetic decoding error!\n";
            if (concealed.count++ == 0)
                concealed.first = frameNumber;
        }
        writer.appendFrame(dsd);
        if (progress)
            progress(ConversionProgress { frameNumber + 1, options.frameCount });
    };
    const unsigned threadCount = settings.threadCount != 0 ? settings.threadCount : defaultThreadCount();
    decodeFrames(options.fsMultiple, options.channelCount, threadCount, readFrame, writeFrame);

    if (!reader.closeInput())
        err << "Error closing DSDIFF(DST) input file!\n";
    writer.finishOutput();
    return concealed;
}

void print(const std::string& text, Stream stream, std::ostream& out, std::ostream& err)
{
    (stream == Stream::standardOutput ? out : err) << text;
}

} // namespace

int convert(const char* const* argv, std::ostream& out, std::ostream& err, const ProgressCallback& progress)
{
    return convertWith(argv, out, err, progress, ConversionSettings{});
}

int convertWith(const char* const* argv, std::ostream& out, std::ostream& err, const ProgressCallback& progress,
    const ConversionSettings& settings)
{
    try {
        ConversionOptions options;
        initOptions(options);
        parseOptions(argv, options);
        checkOptions(options);
        const ConcealedFrames concealed = convertFile(options, out, err, progress, settings);
        if (concealed.count == 0)
            return exitSuccess;
        err << "WARNING: " << concealed.count << (concealed.count == 1 ? " frame" : " frames")
            << " could not be decoded (the first is frame " << concealed.first
            << ") and repeated the preceding frame in the output.\n";
        return exitConcealed;
    } catch (const UsageRequest& request) {
        print(request.message, request.stream, out, err);
        err << usageText();
        return request.exitCode;
    } catch (const FatalError& error) {
        print(error.text(), error.stream(), out, err);
        return error.exitCode();
    } catch (const std::bad_alloc&) {
        err << "ERROR: not enough memory available!\n\n";
        return exitFailure;
    }
}

int runConversion(const char* const* argv)
{
    int exitCode = exitSuccess;
    if (isatty(STDERR_FILENO)) {
        // A person is watching: show how far the conversion has come on standard error.
        ProgressLine line(std::cerr.rdbuf());
        std::ostream terminal(&line);
        exitCode = convert(argv, std::cout, terminal, [&line](const ConversionProgress& progress) {
            std::cout.flush();
            line.show(progress);
        });
    } else {
        exitCode = convert(argv, std::cout, std::cerr);
    }
    std::cout.flush();
    if (exitCode != exitSuccess)
        std::exit(exitCode);
    return 0;
}

} // namespace marlune
