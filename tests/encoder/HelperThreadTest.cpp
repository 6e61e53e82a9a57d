// HelperThread: jobs run on the one thread with the argument handed over, and what a job throws
// reaches wait without ending the thread.
#include "encoder/HelperThread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace marlune {
namespace {

TEST(HelperThread, RunsEachJobOnItsThreadAndPassesOnWhatItThrows)
{
    std::vector<int32_t> arguments;
    std::thread::id jobThread;
    HelperThread helper([&](int32_t argument) {
        jobThread = std::this_thread::get_id();
        if (argument < 0)
            throw std::runtime_error("no such slot");
        arguments.push_back(argument);
    });
    for (const int32_t argument : {3, -1, 5}) {
        helper.start(argument);
        if (argument < 0)
            EXPECT_THROW(helper.wait(), std::runtime_error);
        else
            helper.wait();
        EXPECT_NE(jobThread, std::this_thread::get_id());
    }
    EXPECT_EQ(arguments, (std::vector<int32_t>{3, 5}));
}

} // namespace
} // namespace marlune
