/*
 * Parses the argument vector and turns each outcome into output and an exit code. For a generate
 * request, the settings pass through the generator, which then supplies the channel count and rate
 * for the writer. The two share one frame buffer: the generator fills it and the writer appends
 * it, until the frame count is reached.
 */
#include "generate/GenerateCommand.h"

#include "common/FatalError.h"
#include "common/Version.h"
#include "dsdiff/DsdOutputWriter.h"
#include "generate/GenerateOptions.h"
#include "signal/DsdSignalGenerator.h"

#include <cstdio>
#include <ostream>
#include <vector>

namespace marlune {

namespace {

void writeSignal(const GenerateRequest& request, std::ostream& out)
{
    // The generator checks the settings before the output exists, so a refused request leaves
    // no file behind.
    DsdSignalGenerator generator(request.settings);
    const SignalSettings& settings = generator.settings();

    DsdOutputWriter writer;
    writer.openOutput(settings.channelCount, request.outputName, settings.fsMultiple, out);
    // Sized once and refilled on each pass, so this buffer does not grow with the duration.
    std::vector<uint8_t> frame(generator.frameByteCount());
    for (int64_t f = 0; f < generator.frameCount(); ++f) {
        generator.renderFrame(frame);
        writer.appendFrame(frame);
    }
    // Reached only after the last frame was appended: an exception in the loop skips both this and
    // the summary.
    writer.finishOutput();

    char summary[160];
    // A rate multiple of 64 prints as 2822400 Hz, and 750 frames at 75 per second as 10.00 s.
    std::snprintf(summary, sizeof summary, "Signal             : %s, %d channel%s, %d Hz, %.2f s (%lld frames)\n",
        std::string(signalKindName(settings.kind)).c_str(), settings.channelCount,
        settings.channelCount == 1 ? "" : "s", settings.fsMultiple * 44100,
        static_cast<double>(generator.frameCount()) / 75, static_cast<long long>(generator.frameCount()));
    out << summary;
}

} // namespace

int generate(const char* const* argv, std::ostream& out, std::ostream& err)
{
    const GenerateOptions options = parseGenerateOptions(argv);
    if (std::holds_alternative<HelpRequest>(options)) {
        out << generateUsage;
        return 0;
    }
    if (std::holds_alternative<VersionRequest>(options)) {
        out << versionLine("kestrafold-generate");
        return 0;
    }
    if (const auto* error = std::get_if<OptionError>(&options)) {
        err << error->message << "Try kestrafold-generate --help\n";
        return 1;
    }
    try {
        // The other three alternatives have returned by now, so std::get cannot fail here.
        writeSignal(std::get<GenerateRequest>(options), out);
        return 0;
    } catch (const FatalError& error) {
        (error.stream() == Stream::standardOutput ? out : err) << error.text();
        return error.exitCode();
    }
}

} // namespace marlune
