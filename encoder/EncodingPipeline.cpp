#include "encoder/EncodingPipeline.h"

#include <array>
#include <future>
#include <system_error>
#include <vector>

namespace marlune {

namespace {

// A slot's DSD: the frames it was planned from stay here until it is coded.
struct SlotInput {
    std::array<std::vector<uint8_t>, 2> frames;
    int32_t count = 0;

    std::span<const uint8_t> second() const
    {
        return count == 2 ? std::span<const uint8_t>(frames[1]) : std::span<const uint8_t>();
    }
};

// Reads up to two frames into the slot.
void read(const DsdFrameSource& source, SlotInput& input)
{
    input.count = 0;
    while (input.count < 2 && source(input.frames[input.count]))
        ++input.count;
}

void hand(const DstFrameEncoder::EncodedFrames& encoded, const DstFrameSink& sink)
{
    for (int32_t k = 0; k < encoded.count; ++k)
        sink(encoded.payloads[k], encoded.plain[k]);
}

} // namespace

void encodeFrames(DstFrameEncoder& encoder, unsigned threadCount, const DsdFrameSource& source,
    const DstFrameSink& sink)
{
    std::array<SlotInput, DstFrameEncoder::slotCount> inputs;
    for (SlotInput& input : inputs)
        for (std::vector<uint8_t>& frame : input.frames)
            frame.resize(static_cast<std::size_t>(encoder.frameByteCount()));
    const auto plan = [&encoder, &inputs](int32_t slot) {
        encoder.plan(slot, inputs[slot].frames[0], inputs[slot].second());
    };

    if (threadCount < 2) {
        for (read(source, inputs[0]); inputs[0].count != 0; read(source, inputs[0])) {
            plan(0);
            hand(encoder.code(0), sink);
        }
        return;
    }

    // Planning carries the filters from frame to frame, so the pairs are planned one after the
    // other on the second thread; the calling thread reads, codes and hands on, one pair behind.
    // A slot is planned only once the calling thread is done with what it held. The future's
    // destructor waits for the planning in flight, so an exception leaves no thread busy.
    // Where no thread can be started, the planning waits for get() and runs on the calling thread.
    const auto startPlanning = [&plan](int32_t slot) {
        try {
            return std::async(std::launch::async, plan, slot);
        } catch (const std::system_error&) {
            return std::async(std::launch::deferred, plan, slot);
        }
    };
    read(source, inputs[0]);
    if (inputs[0].count == 0)
        return;
    std::future<void> planning = startPlanning(0);
    for (int32_t slot = 0;; slot = 1 - slot) {
        const int32_t next = 1 - slot;
        read(source, inputs[next]);
        planning.get();
        if (inputs[next].count != 0)
            planning = startPlanning(next);
        hand(encoder.code(slot), sink);
        if (inputs[next].count == 0)
            return;
    }
}

} // namespace marlune
