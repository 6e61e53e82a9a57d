/*
 * Turns the result of a conversion or a batch into the closing box's text, caption and exit code.
 * The exit code picks the kind of message, the counts only add detail, and any code other than
 * success or concealed is treated as a failure.
 */
#include "shell/ConversionReport.h"

#include "platform/Utf8.h"

#include <string_view>

namespace marlune {

namespace {

std::wstring concealedFramesLine(uint32_t count)
{
    if (count == 1)
        return L"1 frame could not be decoded; the frame before it was repeated in its place.";
    return std::to_wstring(count) + L" frames could not be decoded; the frame before each was repeated in its place.";
}

std::wstring endedEarlyLine(uint32_t framesWritten)
{
    return L"The file ends early: only its first " + std::to_wstring(framesWritten)
        + (framesWritten == 1 ? L" frame was" : L" frames were") + L" converted.";
}

// Messages of the converter are one line with line breaks around it: the box shows the line.
std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    // For "\nBad header.\r\n" both ends are found at 1 and 11, giving 11 characters.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

ConversionOutcome describeConversion(const ConversionResult& result)
{
    if (result.exitCode == exitSuccess)
        return { L"Convert end.", L"Marlune", exitSuccess };
    if (result.exitCode == exitConcealed) {
        // The two extra lines are independent: either, both or neither may follow.
        std::wstring text = L"Convert end.";
        if (result.concealedFrames != 0)
            text += L"\n" + concealedFramesLine(result.concealedFrames);
        if (result.endedEarly)
            text += L"\n" + endedEarlyLine(result.framesWritten);
        return { text, L"Marlune", exitConcealed };
    }
    const std::wstring message = messageBoxText(result.errorText);
    // An error text of nothing but white space trims to empty and gets the general sentence.
    return { message.empty() ? L"The conversion failed." : message, L"Error", result.exitCode };
}

ConversionOutcome describeBatch(const BatchSummary& summary)
{
    return { messageBoxText(summary.line()), L"Marlune", summary.exitCode() };
}

std::wstring messageBoxText(std::string_view message)
{
    // Trimming before decoding is harmless: the characters removed are ASCII and never part of a
    // longer UTF-8 sequence.
    return fromUtf8(trimmed(message));
}

} // namespace marlune
