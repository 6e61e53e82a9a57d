#pragma once

#include "batch/BatchPlan.h"
#include "driver/Conversion.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

namespace marlune {

// How a batch converts its files.
struct BatchSettings {
    OutputFormat format = OutputFormat::dsdiff;
    bool keepMetadata = true;
    unsigned threadCount = 0;  // 0: the default of convert()
    bool replaceOutputs = false; // an output that exists already is replaced instead of skipped
    bool quiet = false;          // only errors, warnings and the summary
};

// Where a batch stands, after every frame.
struct BatchProgress {
    std::size_t fileIndex = 0; // 0-based, of the file being converted
    std::size_t fileCount = 0; // the files to convert
    ConversionProgress file;   // of the file being converted
    // The input bytes of the files before this one, and of all files: the time left is told by
    // them, as files differ in length.
    uint64_t bytesBefore = 0;
    uint64_t bytesTotal = 0;
    uint64_t fileBytes = 0;
};
using BatchProgressCallback = std::function<void(const BatchProgress&)>;

struct BatchSummary {
    std::size_t converted = 0;
    std::size_t concealed = 0; // of those converted: with concealed frames, or frames that ended early
    std::size_t failed = 0;
    std::size_t skipped = 0;
    bool interrupted = false;

    // 130 when interrupted; 1 when a file failed; else 2 when one had concealed frames; else 0.
    int exitCode() const;
    // The closing line: "3 converted (1 with concealed frames), 1 failed, 2 skipped.\n"
    std::string line() const;
};

// Converts the batch's files in turn, each as a single conversion prints it (without its lines
// when quiet), each written as "<output>.part" and renamed when complete. A file that fails does
// not stop the batch; an output that exists already is skipped with a note unless the settings
// replace outputs, and one that is an input of the batch is refused. `interrupt` (may be null)
// stops the batch with "Interrupted." on `err`: the file in progress is removed. Prints no
// summary: the caller does.
BatchSummary runBatch(const std::vector<BatchItem>& items, const BatchSettings& settings, std::ostream& out, std::ostream& err,
    const BatchProgressCallback& progress = {}, const std::atomic<bool>* interrupt = nullptr);

} // namespace marlune
