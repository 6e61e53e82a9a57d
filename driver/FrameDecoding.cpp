#include "driver/FrameDecoding.h"

#include "dst/Decoder.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace marlune {

namespace {

// Frames in flight per worker: enough that a worker finds the next frame waiting while the
// calling thread writes, few enough that memory stays small and flat whatever the file's length.
constexpr unsigned framesInFlightPerThread = 4;

// Frames the calling thread collects per wake-up, at most: half the window of two workers.
constexpr uint64_t framesPerWakeUp = 4;

std::size_t frameBytesOf(const DecoderState& state)
{
    return static_cast<std::size_t>(state.header.channelCount) * state.header.bytesPerChannel;
}

// What decoding one frame gave: whether it failed its end check, or what it threw.
struct FrameOutcome {
    bool concealed = false;
    std::exception_ptr error;
};

// Two decoders of one conversion, which decode frames two at a time: a frame's samples wait one
// for the other, and the two sample loops run interleaved, each filling the other's waits.
class DecoderPair {
public:
    static constexpr std::size_t size = 2;

    DecoderPair(int32_t fsMultiple, int32_t channelCount, Reconstruction reconstruction)
    {
        for (auto& state : states_) {
            state = std::make_unique<DecoderState>();
            initDecoder(*state, fsMultiple, channelCount, reconstruction);
        }
    }

    ~DecoderPair()
    {
        for (auto& state : states_)
            freeDecoder(*state);
    }

    DecoderPair(const DecoderPair&) = delete;
    DecoderPair& operator=(const DecoderPair&) = delete;

    DecoderState& operator[](std::size_t frame) { return *states_[frame]; }

    // Decodes the frames of `count` decoders (1 or 2), whose frame buffers hold them, as decodeFrame
    // would one after the other: each frame's outcome is its own, the error of one included.
    std::array<FrameOutcome, size> decode(std::size_t count, std::array<int32_t, size> frameNumbers,
        std::array<int32_t, size> frameByteCounts)
    {
        std::array<FrameOutcome, size> outcomes;
        std::array<bool, size> pending{};
        for (std::size_t frame = 0; frame < count; ++frame) {
            try {
                const int32_t result = startFrame(*states_[frame], frameNumbers[frame], frameByteCounts[frame]);
                pending[frame] = result == samplesPending;
                outcomes[frame].concealed = result == 1;
            } catch (...) {
                outcomes[frame].error = std::current_exception();
            }
        }
        if (count == 2 && pending[0] && pending[1]) {
            const auto results = finishFramePair(*states_[0], *states_[1]);
            for (std::size_t frame = 0; frame < size; ++frame)
                outcomes[frame].concealed = results[frame] == 1;
        } else {
            for (std::size_t frame = 0; frame < count; ++frame)
                if (pending[frame])
                    outcomes[frame].concealed = finishFrame(*states_[frame]) == 1;
        }
        return outcomes;
    }

private:
    std::array<std::unique_ptr<DecoderState>, size> states_;
};

// One thread: read two frames, decode them together, hand them on, in one pair of decoders.
void decodeOnCallingThread(int32_t fsMultiple, int32_t channelCount, const FrameSource& source,
    const FrameSink& sink, Reconstruction reconstruction)
{
    DecoderPair decoders(fsMultiple, channelCount, reconstruction);
    // What a decoder working through the frames one by one would hold: the last frame that decoded.
    std::vector<uint8_t> lastDecoded(frameBytesOf(decoders[0]), 0);
    for (uint32_t frameNumber = 0;;) {
        std::array<int32_t, DecoderPair::size> frameByteCounts{};
        // An error reading the first frame comes after every frame before it; one reading the
        // second must wait until the first is handed on.
        if (!source(decoders[0].frameBuffer, frameByteCounts[0]))
            return;
        std::size_t count = 1;
        bool endOfInput = false;
        std::exception_ptr readError;
        try {
            if (source(decoders[1].frameBuffer, frameByteCounts[1]))
                count = 2;
            else
                endOfInput = true;
        } catch (...) {
            readError = std::current_exception();
        }
        const std::array<int32_t, DecoderPair::size> frameNumbers{
            static_cast<int32_t>(frameNumber), static_cast<int32_t>(frameNumber + 1)};
        const auto outcomes = decoders.decode(count, frameNumbers, frameByteCounts);
        for (std::size_t frame = 0; frame < count; ++frame, ++frameNumber) {
            if (outcomes[frame].error)
                std::rethrow_exception(outcomes[frame].error);
            if (!outcomes[frame].concealed)
                std::copy_n(decoders[frame].outputBuffer.begin(), lastDecoded.size(), lastDecoded.begin());
            sink(frameNumber, outcomes[frame].concealed, lastDecoded);
        }
        if (readError)
            std::rethrow_exception(readError);
        if (endOfInput)
            return;
    }
}

// A frame in flight: its bytes, and what its decoding gave.
struct Slot {
    uint32_t frameNumber = 0;
    std::vector<uint8_t> frame;  // grows to the largest frame seen, never shrinks
    std::vector<uint8_t> dsd;    // the decoded frame
    bool concealed = false;
    std::exception_ptr error;    // what the decoding threw
    bool done = false;
};

// Worker threads that decode the frames of a window of slots, in the order they were queued.
// The calling thread queues frames and collects them, oldest first.
class WorkerPool {
public:
    WorkerPool(int32_t fsMultiple, int32_t channelCount, unsigned threadCount, Reconstruction reconstruction)
        : slots_(threadCount * framesInFlightPerThread)
    {
        // Every decoder is set up here, on the calling thread, so that a failed allocation is
        // reported before any frame is read.
        for (unsigned i = 0; i < threadCount; ++i) {
            auto decoders = std::make_unique<DecoderPair>(fsMultiple, channelCount, reconstruction);
            for (std::size_t frame = 0; frame < DecoderPair::size; ++frame) {
                // A worker's buffers need to hold its frames only, not the largest frame possible:
                // frames are a few kilobytes, and every core has its decoders.
                DecoderState& state = (*decoders)[frame];
                state.frameBuffer = {};
                state.outputBuffer.resize(frameBytesOf(state));
                state.outputBuffer.shrink_to_fit();
            }
            for (Slot& slot : slots_)
                slot.dsd.resize(frameBytesOf((*decoders)[0]));
            decoders_.push_back(std::move(decoders));
        }
        try {
            for (unsigned i = 0; i < threadCount; ++i)
                threads_.emplace_back([this, i] { work(*decoders_[i]); });
        } catch (...) {
            stop();
            throw;
        }
    }

    ~WorkerPool() { stop(); }

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t windowSize() const { return slots_.size(); }

    // The slot for frame `frameNumber`; free once the frame windowSize() before it was collected.
    Slot& slotFor(uint64_t frameNumber) { return slots_[frameNumber % slots_.size()]; }

    // Hands the slot of the next frame, filled, to the workers.
    void queue()
    {
        {
            std::lock_guard lock(mutex_);
            slotFor(queued_).done = false;
            ++queued_;
        }
        workReady_.notify_one();
    }

    // Waits until frame `frameNumber` is decoded. When it is not yet, waits for a few frames more
    // (up to `wakeAt`, a frame already queued): each wake-up takes a core from the workers for a
    // moment, and frames come out in about the order they went in.
    Slot& collect(uint64_t frameNumber, uint64_t wakeAt)
    {
        Slot& slot = slotFor(frameNumber);
        std::unique_lock lock(mutex_);
        if (!slot.done) {
            Slot& later = slotFor(wakeAt);
            awaited_ = wakeAt;
            frameDone_.wait(lock, [&] { return later.done; });
        }
        awaited_ = frameNumber;
        frameDone_.wait(lock, [&] { return slot.done; });
        return slot;
    }

private:
    // Lets the workers finish the frame they are on and waits for them.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        workReady_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }

    // Takes the next two frames queued (or the one there is) and decodes them together.
    void work(DecoderPair& decoders)
    {
        const std::size_t frameBytes = frameBytesOf(decoders[0]);
        for (;;) {
            std::size_t count = 0;
            uint64_t first = 0; // the sequence of the first frame taken, in the file
            {
                std::unique_lock lock(mutex_);
                workReady_.wait(lock, [&] { return stopping_ || taken_ < queued_; });
                if (stopping_)
                    return;
                first = taken_;
                count = static_cast<std::size_t>(std::min<uint64_t>(DecoderPair::size, queued_ - taken_));
                taken_ += count;
            }
            std::array<int32_t, DecoderPair::size> frameNumbers{};
            std::array<int32_t, DecoderPair::size> frameByteCounts{};
            for (std::size_t frame = 0; frame < count; ++frame) {
                const Slot& slot = slotFor(first + frame);
                DecoderState& state = decoders[frame];
                // Grows to the largest frame so far, so a few times per conversion at most.
                if (state.frameBuffer.size() < slot.frame.size())
                    state.frameBuffer.resize(slot.frame.size());
                std::copy(slot.frame.begin(), slot.frame.end(), state.frameBuffer.begin());
                frameNumbers[frame] = static_cast<int32_t>(slot.frameNumber);
                frameByteCounts[frame] = static_cast<int32_t>(slot.frame.size());
            }
            const auto outcomes = decoders.decode(count, frameNumbers, frameByteCounts);
            for (std::size_t frame = 0; frame < count; ++frame) {
                Slot& slot = slotFor(first + frame);
                slot.concealed = outcomes[frame].concealed;
                slot.error = outcomes[frame].error;
                if (!slot.error && !slot.concealed)
                    std::copy_n(decoders[frame].outputBuffer.begin(), frameBytes, slot.dsd.begin());
            }
            // Only the frame the calling thread waits for wakes it: waking it for every frame
            // would take a core from the workers each time, for nothing.
            bool awaited = false;
            {
                std::lock_guard lock(mutex_);
                for (std::size_t frame = 0; frame < count; ++frame)
                    slotFor(first + frame).done = true;
                awaited = awaited_ >= first && awaited_ < first + count;
            }
            if (awaited)
                frameDone_.notify_one();
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<DecoderPair>> decoders_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable frameDone_;
    uint64_t queued_ = 0; // frames handed to the workers
    uint64_t taken_ = 0;  // frames a worker has started on
    uint64_t awaited_ = 0; // the frame the calling thread waits for, or waited for last
    bool stopping_ = false;
};

void decodeOnWorkers(int32_t fsMultiple, int32_t channelCount, unsigned threadCount, const FrameSource& source,
    const FrameSink& sink, Reconstruction reconstruction)
{
    WorkerPool pool(fsMultiple, channelCount, threadCount, reconstruction);
    std::vector<uint8_t> frameBuffer(frameBufferSize);
    // What the one-by-one decoder's output buffer would hold: the last frame that decoded.
    std::vector<uint8_t> lastDecoded(pool.slotFor(0).dsd.size(), 0);

    uint64_t read = 0;
    uint64_t handedOn = 0;
    bool endOfInput = false;
    std::exception_ptr readError;
    for (;;) {
        // Keep the window full. The source is read on this thread in file order, so its error
        // for a frame comes after every frame before it, as when reading one frame at a time.
        while (!endOfInput && !readError && read - handedOn < pool.windowSize()) {
            int32_t frameByteCount = 0;
            try {
                endOfInput = !source(frameBuffer, frameByteCount);
            } catch (...) {
                readError = std::current_exception();
            }
            if (endOfInput || readError)
                break;
            Slot& slot = pool.slotFor(read);
            slot.frameNumber = static_cast<uint32_t>(read);
            slot.frame.assign(frameBuffer.begin(), frameBuffer.begin() + frameByteCount);
            pool.queue();
            ++read;
        }
        if (handedOn == read)
            break;
        Slot& slot = pool.collect(handedOn, std::min(handedOn + framesPerWakeUp - 1, read - 1));
        if (slot.error)
            std::rethrow_exception(slot.error);
        if (!slot.concealed)
            lastDecoded.swap(slot.dsd);
        sink(slot.frameNumber, slot.concealed, lastDecoded);
        ++handedOn;
    }
    if (readError)
        std::rethrow_exception(readError);
}

} // namespace

unsigned defaultThreadCount()
{
#if defined(__linux__)
    // The processors this process may run on: fewer than the machine's when it is pinned or its
    // container gives it a share. Two threads on one processor would only take turns.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

void decodeFrames(int32_t fsMultiple, int32_t channelCount, unsigned threadCount, const FrameSource& source,
    const FrameSink& sink, Reconstruction reconstruction)
{
    if (threadCount <= 1)
        decodeOnCallingThread(fsMultiple, channelCount, source, sink, reconstruction);
    else
        decodeOnWorkers(fsMultiple, channelCount, threadCount, source, sink, reconstruction);
}

} // namespace marlune
