/*
 * Carries one encoding from the argument vector to the exit code. encode sorts the parsed options
 * into help, version, error or request; for a request, encodeFile reads frames, passes them
 * through the encoder and stores them under a temporary name. Only after encodeFile has returned
 * does encode rename the file and print the report. The read and store callbacks fill one
 * EncodeSummary, the source of the report's figures. Each handler in encode removes the temporary
 * file before it prints its error.
 */
#include "encode/EncodeCommand.h"

#include "common/FatalError.h"
#include "common/OutputIsInput.h"
#include "common/Version.h"
#include "dsdiff/DsdInputReader.h"
#include "dsdiff/DstOutputWriter.h"
#include "dsdiff/Metadata.h"
#include "encode/EncodeOptions.h"
#include "encoder/DstFrameEncoder.h"
#include "encoder/EncodingPipeline.h"
#include "format/DsdFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <ostream>
#include <span>
#include <thread>
#include <vector>

namespace marlune {

namespace {

// Planning frames and coding them overlap on two threads; more would not help, as the planning
// carries state from frame to frame.
unsigned encodingThreads()
{
    // hardware_concurrency may return 0 where the count is unknown; that case gets one thread.
    return std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}

// The name the output is written under until it is complete.
std::string temporaryNameOf(const std::string& outputName)
{
    // Appended to the whole name, so the file lies in the output's own directory and the later
    // rename does not have to cross file systems: a/b.dff is written as a/b.dff.part.
    return outputName + ".part";
}

// Filled while encodeFile runs and printed by report once the output has its final name.
struct EncodeSummary {
    uint32_t frames = 0;
    uint32_t plainFrames = 0;
    uint64_t dstBytes = 0;
    std::size_t paddedBytes = 0;
};

EncodeSummary encodeFile(const EncodeRequest& request, const std::string& temporaryName, std::ostream& out,
    std::ostream& err, const ProgressCallback& progress)
{
    DsdInputReader reader;
    reader.openInput(request.inputName);
    out << "Input filename     : " << request.inputName << "\n";
    out << "Samplefrequency    : " << reader.fsMultiple * baseSampleRate << " (" << reader.fsMultiple << "xFS44)\n";
    out << "Number of channels : " << reader.channelCount << "\n";
    // The writer opens only the temporary name, but the rename in encode would replace the input
    // if both names meant one file, so this is settled before any frame is encoded.
    refuseOutputThatIsInput(request.inputName, request.outputName);

    // The album's tags and notes travel with the sound, as kestrafold keeps them on the way back.
    InputMetadata metadata;
    metadata.scan(request.inputName, err);
    DstFrameEncoder encoder(reader.fsMultiple, reader.channelCount, request.encoder);
    DstOutputWriter writer;
    writer.openOutput(reader.channelCount, temporaryName, reader.fsMultiple, reader.channelIds);
    writer.keepMetadata(metadata);
    out << "Output filename    : " << request.outputName << "\n";

    EncodeSummary summary;
    // Serves only as the total handed to progress; a larger count is held at UINT32_MAX instead of
    // wrapping to a small one.
    const auto frameCount = static_cast<uint32_t>(std::min<uint64_t>(reader.frameCount(), UINT32_MAX));
    // Returns false when no sound bytes were read. That case adds no padding, or the end of the
    // input would count as a whole frame of it; a 4704-byte frame with 4000 sound bytes adds 704.
    const auto read = [&](std::span<uint8_t> frame) {
        const std::size_t soundBytes = reader.readFrame(frame);
        summary.paddedBytes += soundBytes == 0 ? 0 : frame.size() - soundBytes;
        return soundBytes != 0;
    };
    // Touches only the frame counts, while read touches only paddedBytes, so the two callbacks
    // share no field. The count goes up before progress is called, so the first call reports 1.
    const auto store = [&](std::span<const uint8_t> payload, bool plain) {
        writer.appendFrame(payload);
        summary.plainFrames += plain ? 1 : 0;
        ++summary.frames;
        if (progress)
            progress({summary.frames, frameCount});
    };
    encodeFrames(encoder, encodingThreads(), read, store);
    writer.finishOutput();
    // Read after finishOutput, so that it is the size of the finished file, not a sum of payloads.
    summary.dstBytes = writer.fileSize;
    return summary;
}

void report(const EncodeSummary& summary, const std::string& inputName, std::ostream& out)
{
    // The overload with an error code does not throw for a failed size query. The output already
    // has its name here, and an exception would end in the handler that reports a failed rename.
    // An unknown or zero size prints as 0.0 %.
    std::error_code error;
    const auto inputBytes = std::filesystem::file_size(inputName, error);
    char line[200];
    // At 75 frames a second, 750 frames print as 10.00 s.
    std::snprintf(line, sizeof line, "Encoded            : %u frames (%.2f s), %llu bytes of DST = %.1f %% of the input\n",
        summary.frames, summary.frames / 75.0, static_cast<unsigned long long>(summary.dstBytes),
        error || inputBytes == 0 ? 0.0 : 100.0 * static_cast<double>(summary.dstBytes) / static_cast<double>(inputBytes));
    out << line;
    if (summary.plainFrames != 0)
        out << "Plain frames       : " << summary.plainFrames << " (DST would not have been smaller)\n";
    if (summary.paddedBytes != 0)
        out << "Note               : the last frame was completed with " << summary.paddedBytes
            << " bytes of DSD silence: DST holds whole frames of 1/75 s\n";
}

} // namespace

int encode(const char* const* argv, std::ostream& out, std::ostream& err, const ProgressCallback& progress)
{
    const EncodeOptions options = parseEncodeOptions(argv);
    if (std::holds_alternative<EncodeHelp>(options)) {
        out << encodeUsage;
        return 0;
    }
    if (std::holds_alternative<EncodeVersion>(options)) {
        out << versionLine("kestrafold-encode");
        return 0;
    }
    if (const auto* error = std::get_if<EncodeOptionError>(&options)) {
        err << error->message << "Try kestrafold-encode --help\n";
        return 1;
    }
    const auto& request = std::get<EncodeRequest>(options);
    // Declared outside the try block because the handlers need the name too.
    const std::string temporaryName = temporaryNameOf(request.outputName);
    // Takes the result of remove in the handlers, so a temporary file that was never created or
    // cannot be deleted does not replace the error being reported.
    std::error_code ignored;
    try {
        const EncodeSummary summary = encodeFile(request, temporaryName, out, err, progress);
        // The reader and writer are local to encodeFile and already destroyed here. An existing
        // output file is replaced only at this step.
        std::filesystem::rename(temporaryName, request.outputName);
        report(summary, request.inputName, out);
        return 0;
    } catch (const FatalError& error) {
        std::filesystem::remove(temporaryName, ignored);
        (error.stream() == Stream::standardOutput ? out : err) << error.text();
        return error.exitCode();
    } catch (const std::filesystem::filesystem_error& error) {
        std::filesystem::remove(temporaryName, ignored);
        err << "ERROR: Cannot name the output " << request.outputName << " (" << error.code().message() << ")!\n";
        return 1;
    } catch (const std::bad_alloc&) {
        std::filesystem::remove(temporaryName, ignored);
        err << "ERROR: not enough memory available!\n";
        return 1;
    }
}

} // namespace marlune
