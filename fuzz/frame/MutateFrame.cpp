// libFuzzer's hooks for the frame target (linked only with libFuzzer): mutation and crossover by
// the frame's structure (fuzz/common/FrameMutation.h), byte mutation for a third of the
// mutations and for what cannot be taken apart. The geometry byte is kept; byte mutation changes it.
#include "fuzz/common/FrameInput.h"
#include "fuzz/common/FrameMutation.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" std::size_t LLVMFuzzerMutate(uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using namespace marlune::fuzz;

FrameReader& reader()
{
    static FrameReader frames;
    return frames;
}

// Puts the geometry byte and `frame`, cut to maxSize, into out; returns the size.
std::size_t put(uint8_t geometry, const std::vector<uint8_t>& frame, uint8_t* out, std::size_t maxSize)
{
    out[0] = geometry;
    const std::size_t frameSize = std::min(frame.size(), maxSize - 1);
    std::copy_n(frame.begin(), frameSize, out + 1);
    return 1 + frameSize;
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    if (size < 2 || maxSize < 2 || bytesOnly(seed))
        return LLVMFuzzerMutate(data, size, maxSize);
    const FrameGeometry geometry = geometryOf(data[0]);
    const auto mutated = mutateFrame(reader(), { data + 1, size - 1 }, geometry.fsMultiple, geometry.channelCount, seed);
    if (!mutated)
        return LLVMFuzzerMutate(data, size, maxSize);
    return put(data[0], *mutated, data, maxSize);
}

extern "C" std::size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, std::size_t size1, const uint8_t* data2,
    std::size_t size2, uint8_t* out, std::size_t maxOutSize, unsigned int seed)
{
    if (size1 < 2 || size2 < 2 || maxOutSize < 2 || !crossesOver(seed))
        return 0;
    const FrameGeometry geometry = geometryOf(data1[0]);
    const FrameGeometry donor = geometryOf(data2[0]);
    const auto crossed = crossOverFrames(reader(), { data1 + 1, size1 - 1 }, geometry.fsMultiple,
        geometry.channelCount, { data2 + 1, size2 - 1 }, donor.fsMultiple, donor.channelCount, seed);
    return crossed ? put(data1[0], *crossed, out, maxOutSize) : 0;
}
