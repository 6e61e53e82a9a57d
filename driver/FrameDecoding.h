#pragma once

#include "dst/DecoderState.h"

#include <cstdint>
#include <functional>
#include <span>

namespace marlune {

// Reads the next frame's bytes into the start of frameBuffer and their count into frameByteCount.
// Returns false when no frame follows. May throw (a frame cut short): the error is raised after
// every earlier frame has been handed on.
using FrameSource = std::function<bool(std::span<uint8_t> frameBuffer, int32_t& frameByteCount)>;

// Takes one decoded frame, in file order. `concealed` says that the frame failed its end check and
// `dsd` holds the most recent frame before it that did not (zeros when there is none), as a
// decoder working through the frames one by one leaves in its output buffer.
using FrameSink = std::function<void(uint32_t frameNumber, bool concealed, std::span<const uint8_t> dsd)>;

// One thread per processor that the process may run on (its CPU affinity), at least one.
unsigned defaultThreadCount();

// Decodes every frame that `source` yields and hands them to `sink` in file order, both called on
// the calling thread. With more than one thread the frames are decoded on that many worker
// threads, each with its own decoder (DST frames are independent: every frame starts its status
// buffers and its arithmetic decoder afresh), while a bounded window of frames is in flight. The
// result is the same for any thread count: the same frames handed on, and the same error raised
// at the same point: a FatalError of a frame's decoding after all frames before it, and the
// frames after it are dropped.
void decodeFrames(int32_t fsMultiple, int32_t channelCount, unsigned threadCount, const FrameSource& source,
    const FrameSink& sink, Reconstruction reconstruction = Reconstruction::fast);

} // namespace marlune
