/*
 * Works through the planned items in turn and tallies what became of each. A first pass gathers
 * the identities of the inputs and the byte totals; it has to end before the second, which tests
 * outputs against those inputs and decides whether to skip, refuse or convert. Conversions go
 * through convert(), whose exit code picks the counters to raise. The interrupt flag is read
 * before an item and again after convert(), and either reading ends the loop.
 */
#include "batch/BatchRun.h"

#include "common/NullStream.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>

namespace marlune {

namespace fs = std::filesystem;

namespace {

uint64_t sizeOf(const fs::path& path)
{
    // With an error code file_size() does not throw but returns the largest uintmax_t, which would
    // ruin the byte sums; such a file counts as 0.
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

} // namespace

int BatchSummary::exitCode() const
{
    // Tested first, so that an interrupted batch returns 130 even when files had failed before.
    if (interrupted)
        return 130;
    if (failed != 0)
        return exitFailure;
    return concealed != 0 ? exitConcealed : exitSuccess;
}

std::string BatchSummary::line() const
{
    return std::to_string(converted) + " converted (" + std::to_string(concealed) + " with concealed frames), "
        + std::to_string(failed) + " failed, " + std::to_string(skipped) + " skipped.\n";
}

BatchSummary runBatch(const std::vector<BatchItem>& items, const BatchSettings& settings, std::ostream& out, std::ostream& err,
    const BatchProgressCallback& progress, const std::atomic<bool>* interrupt)
{
    NullStream nowhere;
    std::ostream& lines = settings.quiet ? nowhere : out;
    std::set<fs::path> inputs;
    BatchProgress position;
    for (const BatchItem& item : items) {
        std::error_code error;
        // Files to be skipped go in too, so that no conversion may write over a plain DSD file
        // named in the batch.
        inputs.insert(fs::weakly_canonical(item.input, error));
        if (item.dstCoded) {
            ++position.fileCount;
            position.bytesTotal += sizeOf(item.input);
        }
    }

    BatchSummary summary;
    for (const BatchItem& item : items) {
        if (interrupt && interrupt->load()) {
            // Between two files; a conversion that was interrupted says so itself.
            err << "Interrupted.\n";
            summary.interrupted = true;
            break;
        }
        if (!item.dstCoded) {
            lines << "Skipped " << item.input.string() << ": not a DSDIFF file with DST sound data.\n";
            ++summary.skipped;
            continue;
        }
        position.fileBytes = sizeOf(item.input);
        std::error_code error;
        // Comes before the test for an existing output: replaceOutputs must not let a conversion
        // overwrite an input.
        if (inputs.count(fs::weakly_canonical(item.output, error)) != 0) {
            err << "ERROR: The output file is an input file: " << item.output.string() << "\n";
            ++summary.failed;
        } else if (fs::exists(item.output) && !settings.replaceOutputs) {
            lines << "Skipped " << item.input.string() << ": " << item.output.string() << " exists (-f replaces it).\n";
            ++summary.skipped;
        } else if (fs::create_directories(item.output.parent_path(), error); error) {
            err << "ERROR: Cannot create the folder " << item.output.parent_path().string() << " (" << error.message() << ")!\n";
            ++summary.failed;
        } else {
            ConversionRequest request;
            request.inputName = item.input.string();
            request.outputName = item.output.string();
            request.partName = request.outputName + ".part";
            request.format = settings.format;
            request.keepMetadata = settings.keepMetadata;
            request.threadCount = settings.threadCount;
            request.interrupt = interrupt;
            request.out = &out;
            request.err = &err;
            request.quiet = settings.quiet;
            if (progress)
                request.progress = [&](const ConversionProgress& file) {
                    position.file = file;
                    progress(position);
                };
            const ConversionResult result = convert(request);
            // The file cut short is counted neither as converted nor as failed.
            if (interrupt && interrupt->load()) {
                summary.interrupted = true;
                break;
            }
            if (result.exitCode == exitFailure)
                ++summary.failed;
            else
                ++summary.converted;
            if (result.exitCode == exitConcealed)
                ++summary.concealed;
        }
        // Reached for a skipped or failed output too, as its size is in bytesTotal. With files of
        // 100, 50 and 30 bytes whose second output exists, the third starts at 150 of 180.
        position.bytesBefore += position.fileBytes;
        ++position.fileIndex;
    }
    return summary;
}

} // namespace marlune
