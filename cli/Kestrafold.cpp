/*
 * Runs the command from its arguments to its exit code. The options choose between converting one
 * file and planning then running a batch, and both report through the streams and callbacks in
 * KestrafoldRun. The inner functions return exit codes; only the outermost one touches the
 * process's own streams, the SIGINT handler and std::exit. On a terminal, that one also puts a
 * progress line between the error output and the real stream.
 */
#include "cli/Kestrafold.h"

#include "batch/BatchPlan.h"
#include "batch/BatchRun.h"
#include "cli/ConversionOptions.h"
#include "cli/ProgressLine.h"
#include "common/Version.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace marlune {

namespace {

int convertOneFile(const ConversionOptions& options, const KestrafoldRun& run)
{
    ConversionRequest request;
    request.inputName = options.inputName;
    request.outputName = options.outputName;
    // A format given by option wins over the ending of the output name.
    request.format = options.format.value_or(outputFormatFor(options.outputName));
    request.keepMetadata = options.keepMetadata;
    request.threadCount = options.threadCount;
    request.progress = run.progress;
    // The request holds plain pointers to the streams, which the caller of this function keeps
    // alive throughout the conversion.
    request.out = &run.out;
    request.err = &run.err;
    request.quiet = options.quiet;
    return convert(request).exitCode;
}

int convertBatch(const ConversionOptions& options, const KestrafoldRun& run)
{
    const OutputFormat format = options.format.value_or(OutputFormat::dsdiff);
    std::vector<BatchItem> items;
    try {
        // The whole plan is made before the first file is converted, so an error thrown here ends
        // the batch with no conversion begun.
        items = planBatch(options.inputs, options.outputFolder, format);
    } catch (const FatalError& error) {
        (error.stream() == Stream::standardOutput ? run.out : run.err) << error.text();
        return error.exitCode();
    }
    BatchSettings settings;
    settings.format = format;
    settings.keepMetadata = options.keepMetadata;
    settings.threadCount = options.threadCount;
    settings.replaceOutputs = options.replaceOutputs;
    settings.quiet = options.quiet;
    // Asked for only once the plan stands, so Ctrl-C during planning still has its default effect.
    // Null means that the batch has no stop flag.
    const std::atomic<bool>* interrupt = run.catchInterrupt ? run.catchInterrupt() : nullptr;
    const BatchSummary summary = runBatch(items, settings, run.out, run.err, run.batchProgress, interrupt);
    // Printed even with the quiet option.
    run.out << summary.line();
    return summary.exitCode();
}

// Set by SIGINT (Ctrl-C) during a batch; read by the conversion before each frame.
std::atomic<bool> interruptRequested { false };

// Does nothing but store a flag, as a signal handler may interrupt the program anywhere and must
// not print, allocate or lock.
extern "C" void requestInterrupt(int)
{
    interruptRequested.store(true);
}

} // namespace

int runKestrafold(const char* const* argv, const KestrafoldRun& run)
{
    // Declared outside the try block because the conversion below still needs it.
    ConversionOptions options;
    try {
        initOptions(options);
        parseOptions(argv, options);
        checkOptions(options);
    } catch (const UsageRequest& request) {
        (request.stream == Stream::standardOutput ? run.out : run.err) << request.message;
        // Follows the message, whichever stream that went to. For -h the message is empty, so this
        // text is all that appears.
        run.err << usageText();
        return request.exitCode;
    } catch (const VersionRequest&) {
        run.out << versionLine("kestrafold");
        return exitSuccess;
    }
    return options.batch() ? convertBatch(options, run) : convertOneFile(options, run);
}

int runKestrafold(const char* const* argv, std::ostream& out, std::ostream& err, const ProgressCallback& progress)
{
    // Leaves batchProgress and catchInterrupt empty: a batch started this way reports no progress
    // and does not hook Ctrl-C.
    return runKestrafold(argv, KestrafoldRun { out, err, progress });
}

int runConversion(const char* const* argv)
{
    // Ctrl-C in a batch stops it between frames, so that the file in progress is removed and the
    // summary printed; one conversion keeps the default, as its output marks itself incomplete.
    const auto catchInterrupt = [] {
        std::signal(SIGINT, requestInterrupt);
        return &interruptRequested;
    };
    int exitCode = exitSuccess;
    if (isatty(STDERR_FILENO)) {
        // A person is watching: show how far the conversion has come on standard error.
        ProgressLine line(std::cerr.rdbuf());
        // Error text goes through the progress line's buffer, which wipes the drawn line first.
        // Both objects outlive run, whose callbacks hold a reference to the line.
        std::ostream terminal(&line);
        KestrafoldRun run { std::cout, terminal };
        run.progress = [&line](const ConversionProgress& progress) {
            // Pending standard output is written before the redraw, so that the two streams keep
            // their order on a shared terminal.
            std::cout.flush();
            line.show(progress);
        };
        run.batchProgress = [&line](const BatchProgress& progress) {
            std::cout.flush();
            line.show(progress);
        };
        run.catchInterrupt = catchInterrupt;
        exitCode = runKestrafold(argv, run);
    } else {
        KestrafoldRun run { std::cout, std::cerr };
        run.catchInterrupt = catchInterrupt;
        exitCode = runKestrafold(argv, run);
    }
    std::cout.flush();
    // std::exit does not destroy local objects, so the progress line has to be gone by now; the
    // end of its block has already wiped it.
    if (exitCode != exitSuccess)
        std::exit(exitCode);
    return 0;
}

} // namespace marlune
