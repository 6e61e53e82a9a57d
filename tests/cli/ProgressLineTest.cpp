// The terminal's progress line: shown, cleared before any message, and cleared at the end.
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <thread>

namespace marlune {
namespace {

TEST(ProgressLine, ClearsItselfBeforeMessagesAndAtTheEnd)
{
    std::stringbuf terminal;
    {
        ProgressLine line(&terminal);
        std::ostream messages(&line);
        messages << "before\n";
        // The last frame is always shown; earlier ones at most every tenth of a second.
        line.show(ConversionProgress { 1, 2 });
        EXPECT_EQ(terminal.str(), "before\n");
        line.show(ConversionProgress { 2, 2 });
        EXPECT_TRUE(terminal.str().starts_with("before\n\r\033[K100%  frame 2 of 2  ")) << terminal.str();
        messages << "ERROR: Arithmetic decoding error!\n" << std::flush;
        EXPECT_TRUE(terminal.str().ends_with("left\r\033[KERROR: Arithmetic decoding error!\n")) << terminal.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        line.show(ConversionProgress { 7, 0 });
        EXPECT_NE(terminal.str().find("\r\033[Kframe 7  "), std::string::npos);
    }
    EXPECT_TRUE(terminal.str().ends_with("real time\r\033[K")) << terminal.str();
}

} // namespace
} // namespace marlune
