#pragma once

#include <iosfwd>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace marlune {

// Keeps what the converter prints on its two streams, in the order printed, and passes every
// line on to the process's own streams as well.
class ConversionTranscript {
public:
    ConversionTranscript(std::ostream& processOut, std::ostream& processErr);
    ~ConversionTranscript();
    ConversionTranscript(const ConversionTranscript&) = delete;
    ConversionTranscript& operator=(const ConversionTranscript&) = delete;

    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }
    const std::string& text() const { return text_; }

private:
    class TeeBuffer;
    std::string text_;
    std::unique_ptr<TeeBuffer> outBuffer_;
    std::unique_ptr<TeeBuffer> errBuffer_;
    std::ostream out_;
    std::ostream err_;
};

// The closing message box of a conversion and the exit code of the process after it.
struct ConversionOutcome {
    std::wstring text;
    std::wstring caption;
    int exitCode;
};

// What to tell the user after the converter returned `exitCode`, having printed `transcript`:
// "Convert end." when it finished; with a line on the frames that could not be decoded when it
// finished with concealed frames; the converter's own error message when it failed.
ConversionOutcome describeConversion(int exitCode, std::string_view transcript);

} // namespace marlune
