#pragma once

#include "batch/BatchRun.h"
#include "driver/Conversion.h"

#include <chrono>
#include <streambuf>

namespace marlune {

// One updating line on a terminal that shows how far a conversion has come: frames done (and
// the share, when the frame count is known), the speed in multiples of real time and the time
// left. It is also the stream buffer of the terminal's messages, so that a message printed
// while the line shows first clears the line and stands on its own.
class ProgressLine : public std::streambuf {
public:
    explicit ProgressLine(std::streambuf* terminal);
    ~ProgressLine() override;

    void show(const ConversionProgress& progress);
    // A batch: the file of how many, its frames, the speed and the time left for the whole batch.
    void show(const BatchProgress& progress);
    void clear();

protected:
    int overflow(int character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    using Clock = std::chrono::steady_clock;

    // Whether it is time to draw again: at most every tenth of a second, and always the last time.
    bool due(bool last);
    void draw(const char* text);

    std::streambuf* terminal_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastShown_ = start_; // the first redraw waits one interval
    bool showing_ = false;
    std::size_t batchFile_ = 0;   // the batch's file the frames below count in
    uint64_t batchFrames_ = 0;    // frames of the batch's files before it
    uint64_t lastFileFrames_ = 0; // frames of its file at the last report
};

} // namespace marlune
