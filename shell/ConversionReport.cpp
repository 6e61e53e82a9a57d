#include "shell/ConversionReport.h"

#include "driver/Conversion.h"
#include "platform/Utf8.h"

#include <streambuf>

namespace marlune {

// A stream buffer that hands every character to the process's stream and appends it to the
// transcript. It keeps no buffer of its own, so the transcript is in the order of printing
// across both streams.
class ConversionTranscript::TeeBuffer : public std::streambuf {
public:
    TeeBuffer(std::streambuf* process, std::string& transcript) : process_(process), transcript_(transcript) {}

protected:
    int_type overflow(int_type character) override
    {
        if (traits_type::eq_int_type(character, traits_type::eof()))
            return traits_type::not_eof(character);
        transcript_ += traits_type::to_char_type(character);
        if (process_)
            process_->sputc(traits_type::to_char_type(character));
        return character;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        transcript_.append(text, static_cast<std::size_t>(count));
        if (process_)
            process_->sputn(text, count);
        return count;
    }

    int sync() override { return process_ ? process_->pubsync() : 0; }

private:
    std::streambuf* process_;
    std::string& transcript_;
};

ConversionTranscript::ConversionTranscript(std::ostream& processOut, std::ostream& processErr)
    : outBuffer_(std::make_unique<TeeBuffer>(processOut.rdbuf(), text_)),
      errBuffer_(std::make_unique<TeeBuffer>(processErr.rdbuf(), text_)),
      out_(outBuffer_.get()),
      err_(errBuffer_.get())
{
}

ConversionTranscript::~ConversionTranscript()
{
    out_.flush();
    err_.flush();
}

namespace {

// What the converter prints for each frame whose arithmetic code failed its end check.
constexpr std::string_view frameErrorLine = "ERROR: Arithmetic decoding error!";

// Calls `visit` with each line of `text`, without its line break.
template <class Visit>
void forEachLine(std::string_view text, Visit visit)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        visit(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

std::string_view trimmed(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// Every message of the converter that ends a conversion is one line (with blank lines around
// it), printed last: the last line with text is the message.
std::string_view lastMessageLine(std::string_view transcript)
{
    std::string_view last;
    forEachLine(transcript, [&](std::string_view line) {
        if (!trimmed(line).empty())
            last = trimmed(line);
    });
    return last;
}

int countFrameErrors(std::string_view transcript)
{
    int count = 0;
    forEachLine(transcript, [&](std::string_view line) {
        if (trimmed(line) == frameErrorLine)
            ++count;
    });
    return count;
}

std::wstring concealedFramesLine(int count)
{
    if (count == 1)
        return L"1 frame could not be decoded; the frame before it was repeated in its place.";
    if (count > 1)
        return std::to_wstring(count) + L" frames could not be decoded; the frame before each was repeated in its place.";
    return L"Some frames could not be decoded; the frame before each was repeated in its place.";
}

} // namespace

ConversionOutcome describeConversion(int exitCode, std::string_view transcript)
{
    if (exitCode == exitSuccess)
        return { L"Convert end.", L"Marlune", exitSuccess };
    if (exitCode == exitConcealed)
        return { L"Convert end.\n" + concealedFramesLine(countFrameErrors(transcript)), L"Marlune", exitConcealed };
    const std::string_view message = lastMessageLine(transcript);
    return { message.empty() ? L"The conversion failed." : fromUtf8(message), L"Error", exitCode };
}

} // namespace marlune
