/*
 * Converts one DST input to plain DSD: convert() builds a Conversion around the request and the
 * result it fills in, and run() reads the header, opens a DSDIFF or DSF writer and lets
 * decodeFrames pull frames through one lambda and push decoded ones through another. Both lambdas
 * run on the calling thread, so they share the reader, writer and counters without locks. Order
 * matters: geometry, names and DSF layout are checked before a writer opens the output, and the
 * part name is exchanged for the final one only after the writer has finished. Failures leave
 * run() as exceptions, which convert() records through fail().
 */
#include "driver/Conversion.h"

#include "common/FatalError.h"
#include "common/NullStream.h"
#include "common/OutputIsInput.h"
#include "driver/FrameDecoding.h"
#include "dsdiff/DsdOutputWriter.h"
#include "dsdiff/DstInputReader.h"
#include "dsdiff/Metadata.h"
#include "dsf/DsfOutputWriter.h"
#include "dsf/DsfTag.h"
#include "dst/DecoderState.h"
#include "format/DsdFormat.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <new>
#include <ostream>

namespace marlune {

namespace {

// The decoder handles 64, 128 and 256 times 44100 Hz, holds the channel count in a signed
// 8-bit field, and needs a decoded frame to fit its output buffer. Anything else is refused
// before the output is created.
void checkGeometry(int32_t fsMultiple, int32_t channelCount)
{
    if (!isSupportedFsMultiple(fsMultiple))
        throw FatalError("ERROR: Unsupported sample rate (" + std::to_string(fsMultiple)
            + "xFS44): only 64, 128 and 256 times 44100 Hz can be converted!\n");
    // The lower bound is tested first, so no frame size is computed from a zero or negative
    // channel count.
    if (channelCount < 1 || channelCount > maxDecoderChannelCount || frameBytesOf(fsMultiple, channelCount) > frameBufferSize)
        throw FatalError("ERROR: Unsupported number of channels (" + std::to_string(channelCount) + ")!\n");
}

// The IDs as a message shows them: "SLFT" "SRGT".
std::string quotedIds(std::span<const ChunkId> ids)
{
    // An empty list gives an empty string; the callers test for that themselves and leave out the
    // parentheses.
    std::string text;
    for (const ChunkId& id : ids)
        text += (text.empty() ? "\"" : " \"") + std::string(id.data(), id.size()) + "\"";
    return text;
}

// DSF holds up to 6 channels in seven layouts; anything else is refused before the output is
// created, as a DSDIFF output holds it.
DsfLayout dsfLayoutFor(const DstInputReader& reader, std::ostream& err)
{
    const std::optional<DsfLayout> layout = dsfLayoutOf(reader.channelIds, reader.channelCount);
    if (!layout)
        throw FatalError("ERROR: No DSF channel layout fits the input's " + std::to_string(reader.channelCount)
            + " channels" + (reader.channelIds.empty() ? "" : " (" + quotedIds(reader.channelIds) + ")")
            + ": DSDIFF output (a .dff name or --format dff) can hold them.\n");
    // An assumed layout does not stop the conversion. The warning goes to err_ rather than lines_,
    // so a quiet run still prints it.
    if (layout->assumed)
        err << "WARNING: The input does not name its channels by place"
            << (reader.channelIds.empty() ? "" : " (" + quotedIds(reader.channelIds) + ")") << ": the DSF output takes them as "
            << dsfChannelTypeName(layout->channelType) << ", in the input's order.\n";
    return *layout;
}

// Keeps references to the request and the result, so both must outlive it.
class Conversion {
public:
    Conversion(const ConversionRequest& request, ConversionResult& result)
        : request_(request), result_(result), out_(request.out ? *request.out : nullStream_),
          lines_(request.quiet ? nullStream_ : out_), err_(request.err ? *request.err : nullStream_)
    {
    }

    // Converts; throws FatalError for what ends the conversion.
    void run()
    {
        DstInputReader reader;
        int32_t fsMultiple = 0;
        int32_t channelCount = 0;
        reader.openInput(request_.inputName, fsMultiple, channelCount, result_.framesAnnounced, lines_);
        checkGeometry(fsMultiple, channelCount);
        // The final name is checked even when a part name is written first, because the later
        // rename would replace the input just as truncating it would. A name that does not exist
        // yet is equivalent to nothing and passes.
        refuseOutputThatIsInput(request_.inputName, request_.outputName);
        refuseOutputThatIsInput(request_.inputName, writtenName());
        std::optional<DsfLayout> dsfLayout;
        if (request_.format == OutputFormat::dsf)
            dsfLayout = dsfLayoutFor(reader, err_);
        // Declared ahead of the writer, which is handed a reference to it, and so destroyed after
        // it. It stays empty when metadata is not kept.
        InputMetadata metadata;
        if (request_.keepMetadata)
            metadata.scan(request_.inputName, err_);
        // dsfLayout is set only for DSF output, so it also selects the writer.
        const std::unique_ptr<SoundWriter> writer = dsfLayout
            ? openDsf(*dsfLayout, fsMultiple, metadata)
            : openDsdiff(reader, fsMultiple, channelCount, metadata);

        // A file that announces its frame count converts exactly that many frames: the chunks
        // behind them are not even read.
        const uint32_t announced = result_.framesAnnounced;
        uint32_t framesRead = 0;
        const auto readFrame = [&](std::span<uint8_t> frameBuffer, int32_t& frameByteCount) {
            // Tested before the end of input, so an interrupt set after the last frame was read
            // still fails the conversion. With several workers, decodeFrames holds this exception
            // back until the frames already queued have been written.
            if (request_.interrupt && request_.interrupt->load())
                throw FatalError("Interrupted.\n");
            // With 3 frames announced, the fourth call finds framesRead at 3 and ends the input
            // without touching the reader. A count of 0 means not announced, and then only the
            // reader decides.
            if (announced != 0 && framesRead >= announced)
                return false;
            if (reader.readNextFrame(frameBuffer, frameByteCount) != 0)
                return false;
            ++framesRead;
            return true;
        };
        // A frame whose arithmetic code fails its end check is replaced by the preceding frame (or
        // silence), and the output keeps its length.
        const auto writeFrame = [&](uint32_t frameNumber, bool concealed, std::span<const uint8_t> dsd) {
            // dsd already holds the replacement frame here, so concealed and decoded frames are
            // appended alike. If frames 5 and 9 fail, the count is 0 at frame 5, which is recorded
            // as the first, and 1 at frame 9, which only raises the count.
            if (concealed) {
                err_ << "ERROR: Arithmetic decoding error!\n";
                if (result_.concealedFrames++ == 0)
                    result_.firstConcealedFrame = frameNumber;
            }
            writer->appendFrame(dsd);
            // Frame numbers start at 0, so writing frame 0 makes the count 1. Updated per frame,
            // it still tells how far a conversion came when a later one fails.
            result_.framesWritten = frameNumber + 1;
            if (request_.progress)
                request_.progress(ConversionProgress { frameNumber + 1, announced });
        };
        const unsigned threadCount = request_.threadCount != 0 ? request_.threadCount : defaultThreadCount();
        // Returns once readFrame has reported the end and every frame read has gone through
        // writeFrame.
        decodeFrames(fsMultiple, channelCount, threadCount, readFrame, writeFrame);

        // A failed close is only reported: the frames have been read by now, and the exit code
        // does not change.
        if (!reader.closeInput())
            err_ << "Error closing DSDIFF(DST) input file!\n";
        // Must precede the rename, so that the final name never refers to an unfinished file.
        writer->finishOutput();
        if (!request_.partName.empty())
            renameCompleteOutput();

        // Without an announced count, frames that stop while the sound chunk goes on are all
        // that could be read of a file cut short or damaged: usable, but not the whole.
        if (announced == 0 && reader.endedEarly()) {
            result_.endedEarly = true;
            err_ << "WARNING: The DST sound data ends early, at frame " << result_.framesWritten << " (file offset "
                 << reader.framesEnd() << "): the output holds the frames before it.\n";
        }
        if (result_.concealedFrames != 0)
            err_ << "WARNING: " << result_.concealedFrames << (result_.concealedFrames == 1 ? " frame" : " frames")
                 << " could not be decoded (the first is frame " << result_.firstConcealedFrame
                 << ") and repeated the preceding frame in the output.\n";
        // Either shortfall alone gives exitConcealed; the two tests are joined before the choice
        // is made.
        result_.exitCode = result_.concealedFrames != 0 || result_.endedEarly ? exitConcealed : exitSuccess;
    }

    const std::string& writtenName() const
    {
        return request_.partName.empty() ? request_.outputName : request_.partName;
    }

    void renameCompleteOutput()
    {
        // The overload with an error code keeps a failed rename from throwing filesystem_error,
        // which convert() does not catch; it becomes a FatalError instead.
        std::error_code error;
        std::filesystem::rename(request_.partName, request_.outputName, error);
        if (error)
            throw FatalError("ERROR: Cannot name the output " + request_.outputName + " (" + error.message() + ")!\n");
    }

    std::unique_ptr<SoundWriter> openDsdiff(const DstInputReader& reader, int32_t fsMultiple, int32_t channelCount,
        InputMetadata& metadata)
    {
        auto writer = std::make_unique<DsdOutputWriter>();
        writer->openOutput(channelCount, writtenName(), fsMultiple, lines_, reader.channelIds, request_.outputName);
        if (request_.keepMetadata)
            writer->keepMetadata(metadata);
        return writer;
    }

    std::unique_ptr<SoundWriter> openDsf(const DsfLayout& layout, int32_t fsMultiple, InputMetadata& metadata)
    {
        auto writer = std::make_unique<DsfOutputWriter>();
        writer->openOutput(layout, fsMultiple, writtenName(), lines_, request_.outputName);
        if (request_.keepMetadata) {
            // The tag is built and set before the first frame is appended, with its size given
            // apart from the function that writes it.
            DsfTag tag = dsfTagOf(metadata, err_);
            writer->setTag(tag.size, std::move(tag.write));
        }
        return writer;
    }

    // Called after run() has unwound, so its reader and writer are already destroyed. The frame
    // counts gathered so far stay in the result beside the error.
    void fail(const std::string& text, Stream stream)
    {
        if (!request_.partName.empty()) {
            std::error_code ignored;
            std::filesystem::remove(request_.partName, ignored);
        }
        (stream == Stream::standardOutput ? out_ : err_) << text;
        result_.exitCode = exitFailure;
        result_.errorText = text;
        result_.errorStream = stream;
    }

private:
    const ConversionRequest& request_;
    ConversionResult& result_;
    // Must stay ahead of the references, which may bind to it. Members are initialized in
    // declaration order, so out_ must likewise precede lines_, which is bound from it.
    NullStream nullStream_;
    std::ostream& out_;
    std::ostream& lines_; // out_, or nowhere when quiet
    std::ostream& err_;
};

} // namespace

OutputFormat outputFormatFor(const std::string& outputName)
{
    constexpr std::string_view extension = ".dsf";
    // Shorter names must leave here, since stepping back four characters would pass their
    // beginning. "dsf" is therefore DSDIFF, while "Take.DSF" goes on and matches.
    if (outputName.size() < extension.size())
        return OutputFormat::dsdiff;
    // Only the name's characters are lowered, as the extension is lower case already. The cast is
    // needed because tolower is undefined for negative values, which bytes above 127 can have as
    // plain char.
    const bool dsf = std::equal(extension.begin(), extension.end(), outputName.end() - static_cast<std::ptrdiff_t>(extension.size()),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    return dsf ? OutputFormat::dsf : OutputFormat::dsdiff;
}

ConversionResult convert(const ConversionRequest& request)
{
    ConversionResult result;
    // Constructed outside the try block so that the handlers can still call fail() on it.
    Conversion conversion(request, result);
    try {
        conversion.run();
    } catch (const FatalError& error) {
        conversion.fail(error.text(), error.stream());
    } catch (const std::bad_alloc&) {
        conversion.fail("ERROR: not enough memory available!\n\n", Stream::standardError);
    }
    return result;
}

} // namespace marlune
