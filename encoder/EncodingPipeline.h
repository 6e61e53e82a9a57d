#pragma once

#include "encoder/DstFrameEncoder.h"

#include <cstdint>
#include <functional>
#include <span>

namespace marlune {

// Reads the next frame of DSD into `frame` (DstFrameEncoder::frameByteCount() bytes). Returns false
// when no frame is left.
using DsdFrameSource = std::function<bool(std::span<uint8_t> frame)>;

// Takes one encoded frame, in the order of the sound: the payload of its "DSTF" chunk, and whether
// it holds plain DSD.
using DstFrameSink = std::function<void(std::span<const uint8_t> payload, bool plain)>;

// Encodes every frame that `source` yields, two at a time, and hands them to `sink`; both are
// called on the calling thread. With two threads a second one starts planning the next pair while
// the calling thread codes this one, then the two share out the channels still waiting; that
// makes the same bytes in a little over half the time. An exception of `source`, `sink` or the
// encoder ends the work and reaches the caller once no thread is busy.
void encodeFrames(DstFrameEncoder& encoder, unsigned threadCount, const DsdFrameSource& source,
    const DstFrameSink& sink);

} // namespace marlune
