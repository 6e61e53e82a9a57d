// kestrafold-encode: compresses a DSDIFF file of plain DSD into one with DST-coded sound data.
#include "cli/ProgressLine.h"
#include "encode/EncodeCommand.h"

#include <iostream>
#include <unistd.h>

int main(int, char** argv)
{
    // argv is closed by a null entry.
    if (!isatty(STDERR_FILENO))
        return marlune::encode(argv, std::cout, std::cerr);
    // A person is watching: show how far the encoding has come on standard error.
    marlune::ProgressLine line(std::cerr.rdbuf());
    std::ostream terminal(&line);
    return marlune::encode(argv, std::cout, terminal, [&line](const marlune::ConversionProgress& progress) {
        std::cout.flush();
        // After the last frame the report follows on standard output: the line makes way.
        if (progress.framesDone >= progress.frameCount)
            line.clear();
        else
            line.show(progress);
    });
}
