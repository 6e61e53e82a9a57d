#include "cli/Kestrafold.h"

#include "cli/ConversionOptions.h"
#include "cli/ProgressLine.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace marlune {

int runKestrafold(const char* const* argv, std::ostream& out, std::ostream& err, const ProgressCallback& progress)
{
    ConversionOptions options;
    try {
        initOptions(options);
        parseOptions(argv, options);
        checkOptions(options);
    } catch (const UsageRequest& request) {
        (request.stream == Stream::standardOutput ? out : err) << request.message;
        err << usageText();
        return request.exitCode;
    }
    ConversionRequest request;
    request.inputName = options.inputName;
    request.outputName = options.outputName;
    request.format = options.format.value_or(outputFormatFor(options.outputName));
    request.keepMetadata = options.keepMetadata;
    request.progress = progress;
    request.out = &out;
    request.err = &err;
    return convert(request).exitCode;
}

int runConversion(const char* const* argv)
{
    int exitCode = exitSuccess;
    if (isatty(STDERR_FILENO)) {
        // A person is watching: show how far the conversion has come on standard error.
        ProgressLine line(std::cerr.rdbuf());
        std::ostream terminal(&line);
        exitCode = runKestrafold(argv, std::cout, terminal, [&line](const ConversionProgress& progress) {
            std::cout.flush();
            line.show(progress);
        });
    } else {
        exitCode = runKestrafold(argv, std::cout, std::cerr);
    }
    std::cout.flush();
    if (exitCode != exitSuccess)
        std::exit(exitCode);
    return 0;
}

} // namespace marlune
