/*
 * Runs jobs on one long-lived thread, with all shared state guarded by mutex_. start sets busy_,
 * serve runs the job and clears it, and wait sleeps until then. Both directions share one
 * condition variable, so each waiter tests its own condition.
 */
#include "encoder/HelperThread.h"

#include <utility>

namespace marlune {

HelperThread::HelperThread(std::function<void(int32_t)> job)
    : job_(std::move(job)), thread_([this] { serve(); })
{
}

HelperThread::~HelperThread()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void HelperThread::start(int32_t argument)
{
    {
        const std::lock_guard lock(mutex_);
        argument_ = argument;
        busy_ = true;
    }
    changed_.notify_all();
}

void HelperThread::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    // The exchange empties error_, so a later wait does not throw it again.
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

void HelperThread::serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stopping_; });
        if (stopping_)
            return;
        const int32_t argument = argument_;
        // The job runs unlocked, so the owner can enter wait or the destructor meanwhile.
        lock.unlock();
        try {
            job_(argument);
        } catch (...) {
            lock.lock();
            error_ = std::current_exception();
            lock.unlock();
        }
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace marlune
