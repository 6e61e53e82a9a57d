/*
 * Keeps one status line at the bottom of a terminal while other text passes through the same
 * stream. It is a stream buffer around the terminal's own: progress reports draw the line at a
 * limited rate, and text written through the buffer wipes it first, so messages and status do not
 * mix. A flag records whether a line is showing, which ties the drawing and the wiping together.
 */
#include "cli/ProgressLine.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace marlune {

namespace {

constexpr double framesPerSecondOfSound = 75.0; // a DST frame holds 1/75 s
// Limits redraws to about ten a second, however fast the frames come.
constexpr auto redrawInterval = std::chrono::milliseconds(100);
// Returns to the first column and erases to the end of the line, so a shorter text leaves no
// remains of a longer one.
constexpr char clearLine[] = "\r\033[K";

} // namespace

// The terminal's buffer is borrowed, not owned. It must outlive this object, as the destructor may
// still write to it.
ProgressLine::ProgressLine(std::streambuf* terminal)
    : terminal_(terminal)
{
}

ProgressLine::~ProgressLine()
{
    clear();
}

// True when it is time to draw. The last report passes regardless of the interval, or the line
// could stop short of 100%. lastShown_ moves only on a true result, and the callers then use it as
// the current time.
bool ProgressLine::due(bool last)
{
    const Clock::time_point now = Clock::now();
    if (now - lastShown_ < redrawInterval && !last)
        return false;
    lastShown_ = now;
    return true;
}

void ProgressLine::draw(const char* text)
{
    // The size less one leaves out the closing null character.
    terminal_->sputn(clearLine, sizeof clearLine - 1);
    terminal_->sputn(text, static_cast<std::streamsize>(std::strlen(text)));
    terminal_->pubsync();
    showing_ = true;
}

void ProgressLine::show(const ConversionProgress& progress)
{
    // A frameCount of 0 means that the total is unknown; then no report counts as the last, and
    // the line shows no share or time left.
    const bool last = progress.frameCount != 0 && progress.framesDone >= progress.frameCount;
    if (!due(last))
        return;
    const double seconds = std::chrono::duration<double>(lastShown_ - start_).count();
    // Seconds of sound per second of wall time: 750 frames in 2 s are 10 s of sound, so 5.0x. If
    // 3000 frames are expected, the 2250 left at 375 frames a second take 6 s, shown as 0:06.
    const double speed = seconds > 0 ? progress.framesDone / framesPerSecondOfSound / seconds : 0;
    char line[160];
    if (progress.frameCount != 0) {
        const double share = 100.0 * progress.framesDone / progress.frameCount;
        const double framesPerSecond = seconds > 0 ? progress.framesDone / seconds : 0;
        const double left = framesPerSecond > 0 ? (progress.frameCount - progress.framesDone) / framesPerSecond : 0;
        std::snprintf(line, sizeof line, "%3.0f%%  frame %u of %u  %.1fx real time  %d:%02d left", share, progress.framesDone,
            progress.frameCount, speed, static_cast<int>(left) / 60, static_cast<int>(left) % 60);
    } else {
        std::snprintf(line, sizeof line, "frame %u  %.1fx real time", progress.framesDone, speed);
    }
    draw(line);
}

void ProgressLine::show(const BatchProgress& progress)
{
    // On a change of file, the last count seen for the previous one joins the total: after 1000
    // frames there, frame 50 of the next file makes 1050. This must come before the test of due(),
    // or reports that are not drawn would be lost from the sum.
    if (progress.fileIndex != batchFile_) {
        batchFrames_ += lastFileFrames_;
        batchFile_ = progress.fileIndex;
    }
    lastFileFrames_ = progress.file.framesDone;
    const bool lastFile = progress.fileIndex + 1 >= progress.fileCount;
    if (!due(lastFile && progress.file.frameCount != 0 && progress.file.framesDone >= progress.file.frameCount))
        return;
    const double seconds = std::chrono::duration<double>(lastShown_ - start_).count();
    const double speed = seconds > 0 ? (batchFrames_ + progress.file.framesDone) / framesPerSecondOfSound / seconds : 0;
    // The time left by the input's bytes, as the files differ in length.
    const double fileShare = progress.file.frameCount != 0 ? double(progress.file.framesDone) / progress.file.frameCount : 0;
    // With 10 MB in finished files and half of a 20 MB file done, 20 MB are done. If that took 4 s
    // and the total is 50 MB, the other 30 MB need 6 s.
    const double bytesDone = progress.bytesBefore + fileShare * progress.fileBytes;
    const double left = bytesDone > 0 && seconds > 0 ? (progress.bytesTotal - bytesDone) / (bytesDone / seconds) : 0;
    char frames[64];
    if (progress.file.frameCount != 0)
        std::snprintf(frames, sizeof frames, "frame %u of %u", progress.file.framesDone, progress.file.frameCount);
    else
        std::snprintf(frames, sizeof frames, "frame %u", progress.file.framesDone);
    char line[200];
    std::snprintf(line, sizeof line, "file %zu of %zu  %s  %.1fx real time  %d:%02d left", progress.fileIndex + 1,
        progress.fileCount, frames, speed, static_cast<int>(left) / 60, static_cast<int>(left) % 60);
    draw(line);
}

void ProgressLine::clear()
{
    // With no line showing, nothing is written, so ordinary text gets no stray escape sequences.
    if (!showing_)
        return;
    showing_ = false;
    terminal_->sputn(clearLine, sizeof clearLine - 1);
    terminal_->pubsync();
}

// No put area is set up, so single characters arrive here one by one. An end-of-file argument
// carries no character and is answered with success.
int ProgressLine::overflow(int character)
{
    clear();
    return character == traits_type::eof() ? traits_type::not_eof(character) : terminal_->sputc(static_cast<char>(character));
}

// Longer text takes this path. The status line is wiped first and comes back with the next redraw.
std::streamsize ProgressLine::xsputn(const char* text, std::streamsize count)
{
    clear();
    return terminal_->sputn(text, count);
}

int ProgressLine::sync()
{
    // A flush passes straight on and leaves the line on the screen.
    return terminal_->pubsync();
}

} // namespace marlune
