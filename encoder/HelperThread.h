#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace marlune {

// A second thread that runs one job at a time for its owner: start hands it the job's argument,
// wait waits for the job to end and passes on what it threw. One thread serves the whole run, so
// that handing over work costs a wake-up, not the start of a thread.
class HelperThread {
public:
    // Throws std::system_error when no thread can be started.
    explicit HelperThread(std::function<void(int32_t)> job);
    // Waits for a job in flight to end; one not yet begun is dropped.
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // Runs job(argument) on the thread. The last job must have been waited for.
    void start(int32_t argument);
    // Waits until the job started last has ended; rethrows its exception.
    void wait();

private:
    void serve();

    std::function<void(int32_t)> job_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;
    bool stopping_ = false;
    int32_t argument_ = 0;
    std::exception_ptr error_;
    std::thread thread_; // last: it starts once everything it reads is set up
};

} // namespace marlune
