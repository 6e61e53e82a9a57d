#pragma once

#include <stdexcept>
#include <string>

namespace marlune {

// Where a message is printed.
enum class Stream { standardOutput, standardError };

// A failure that ends the conversion. It carries the exact text to print, the stream
// the text belongs on and the exit code of the process. Library code only throws it;
// the process boundary (runConversion and the main()s) prints it and ends the process.
class FatalError : public std::runtime_error {
public:
    explicit FatalError(std::string text, Stream stream = Stream::standardError, int exitCode = 1)
        : std::runtime_error(text), text_(std::move(text)), stream_(stream), exitCode_(exitCode)
    {
    }

    const std::string& text() const { return text_; }
    Stream stream() const { return stream_; }
    int exitCode() const { return exitCode_; }

private:
    std::string text_;
    Stream stream_;
    int exitCode_;
};

} // namespace marlune
