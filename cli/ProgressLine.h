#pragma once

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
    void clear();

protected:
    int overflow(int character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    using Clock = std::chrono::steady_clock;

    std::streambuf* terminal_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastShown_ = start_; // the first redraw waits one interval
    bool showing_ = false;
};

} // namespace marlune
