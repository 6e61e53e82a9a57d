#include "cli/ProgressLine.h"

#include <cstdio>
#include <string>

namespace marlune {

namespace {

constexpr double framesPerSecondOfSound = 75.0; // a DST frame holds 1/75 s
constexpr auto redrawInterval = std::chrono::milliseconds(100);
constexpr char clearLine[] = "\r\033[K";

} // namespace

ProgressLine::ProgressLine(std::streambuf* terminal)
    : terminal_(terminal)
{
}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::show(const ConversionProgress& progress)
{
    const Clock::time_point now = Clock::now();
    const bool last = progress.frameCount != 0 && progress.framesDone >= progress.frameCount;
    if (now - lastShown_ < redrawInterval && !last)
        return;
    lastShown_ = now;

    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double speed = seconds > 0 ? progress.framesDone / framesPerSecondOfSound / seconds : 0;
    char line[160];
    if (progress.frameCount != 0) {
        const double share = 100.0 * progress.framesDone / progress.frameCount;
        const double framesPerSecond = seconds > 0 ? progress.framesDone / seconds : 0;
        const double left = framesPerSecond > 0 ? (progress.frameCount - progress.framesDone) / framesPerSecond : 0;
        std::snprintf(line, sizeof line, "%s%3.0f%%  frame %u of %u  %.1fx real time  %d:%02d left", clearLine,
            share, progress.framesDone, progress.frameCount, speed, static_cast<int>(left) / 60,
            static_cast<int>(left) % 60);
    } else {
        std::snprintf(line, sizeof line, "%sframe %u  %.1fx real time", clearLine, progress.framesDone, speed);
    }
    const std::string text = line;
    terminal_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    terminal_->pubsync();
    showing_ = true;
}

void ProgressLine::clear()
{
    if (!showing_)
        return;
    showing_ = false;
    terminal_->sputn(clearLine, sizeof clearLine - 1);
    terminal_->pubsync();
}

int ProgressLine::overflow(int character)
{
    clear();
    return character == traits_type::eof() ? traits_type::not_eof(character) : terminal_->sputc(static_cast<char>(character));
}

std::streamsize ProgressLine::xsputn(const char* text, std::streamsize count)
{
    clear();
    return terminal_->sputn(text, count);
}

int ProgressLine::sync()
{
    return terminal_->pubsync();
}

} // namespace marlune
