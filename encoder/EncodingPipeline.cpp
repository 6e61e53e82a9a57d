#include "encoder/EncodingPipeline.h"

#include "encoder/HelperThread.h"

#include <array>
#include <atomic>
#include <optional>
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

    if (threadCount < 2) {
        for (read(source, inputs[0]); inputs[0].count != 0; read(source, inputs[0])) {
            encoder.plan(0, inputs[0].frames[0], inputs[0].second());
            hand(encoder.code(0), sink);
        }
        return;
    }

    // A channel's filters are carried from frame to frame, so the pairs are planned one after the
    // other. The calling thread reads, codes and hands on, one pair behind the planning; a slot is
    // planned only once the calling thread is done with what it held. The channels of a pair are
    // shared out as the threads come free: the helper starts planning them, and the calling thread
    // takes those still waiting once it has coded its pair. By default planning a pair takes about
    // as long as coding it; at the higher refinement levels it takes longer, and the calling thread
    // would otherwise wait.
    std::atomic<int32_t> nextChannel = 0;
    const auto planChannels = [&encoder, &nextChannel](int32_t slot, int32_t planner) {
        for (int32_t channel = nextChannel++; channel < encoder.channelCount(); channel = nextChannel++)
            encoder.planChannel(slot, channel, planner);
    };
    // Declared after all it reads: its destructor waits for the planning in flight, so an
    // exception leaves no thread busy. Where no thread can be started, the calling thread plans
    // every channel itself.
    std::optional<HelperThread> helper;
    try {
        helper.emplace([&planChannels](int32_t slot) { planChannels(slot, 1); });
    } catch (const std::system_error&) {
    }
    const auto startPlanning = [&](int32_t slot) {
        encoder.startPlan(slot, inputs[slot].frames[0], inputs[slot].second());
        nextChannel = 0;
        if (helper)
            helper->start(slot);
    };
    const auto finishPlanning = [&](int32_t slot) {
        planChannels(slot, 0);
        if (helper)
            helper->wait();
        encoder.finishPlan(slot);
    };

    read(source, inputs[0]);
    if (inputs[0].count == 0)
        return;
    startPlanning(0);
    finishPlanning(0);
    for (int32_t slot = 0;; slot = 1 - slot) {
        const int32_t next = 1 - slot;
        read(source, inputs[next]);
        if (inputs[next].count != 0)
            startPlanning(next);
        hand(encoder.code(slot), sink);
        if (inputs[next].count == 0)
            return;
        finishPlanning(next);
    }
}

} // namespace marlune
