#include "fuzz/common/FrameMutation.h"

#include "format/DsdFormat.h"
#include "encoder/FrameEncoder.h"
#include "fuzz/common/FrameMutator.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace marlune::fuzz {

namespace {

// A re-made code costs the encoder a prediction per sample over the longest filter; above this
// many coefficient products (a stereo frame at 64 × with filters of 128) the code is kept instead.
constexpr int64_t maxRemakeWork = int64_t { 2 } * 64 * samplesPerFsMultiple * maxPredictionOrder;

int64_t remakeWork(const FrameDescription& frame)
{
    std::size_t longest = 1;
    for (const FilterDescription& filter : frame.filters)
        longest = std::max(longest, filter.coefficients.size());
    return int64_t { frame.channelCount } * bytesPerChannelAt(frame.fsMultiple) * 8 * static_cast<int64_t>(longest);
}

// The code of `written` made anew for made-up DSD, when the decoder reads its side information
// as valid; otherwise `written` as it is.
std::vector<uint8_t> withRemadeCode(FrameReader& reader, std::vector<uint8_t> written, const FrameDescription& intended,
    FrameMutator& mutator)
{
    const auto valid = reader.read(written, intended.fsMultiple, intended.channelCount);
    if (!valid || remakeWork(valid->description) > maxRemakeWork)
        return written;
    try {
        return encodeFrame(valid->description, mutator.dsdFor(valid->description));
    } catch (const std::invalid_argument&) {
        return written; // a mapping of tables the frame does not hold
    }
}

} // namespace

std::optional<std::vector<uint8_t>> mutateFrame(FrameReader& reader, std::span<const uint8_t> frame,
    int32_t fsMultiple, int32_t channelCount, uint32_t seed)
{
    auto parts = reader.read(frame, fsMultiple, channelCount);
    if (!parts)
        return std::nullopt;
    FrameMutator mutator(seed);
    mutator.mutateFields(*parts);
    const FrameMutator::CodeChange change = mutator.mutateCode(*parts);
    std::vector<uint8_t> written = writeFrame(*parts);
    if (change == FrameMutator::CodeChange::remake)
        return withRemadeCode(reader, std::move(written), parts->description, mutator);
    return written;
}

std::optional<std::vector<uint8_t>> crossOverFrames(FrameReader& reader, std::span<const uint8_t> frame,
    int32_t fsMultiple, int32_t channelCount, std::span<const uint8_t> donor, int32_t donorFsMultiple,
    int32_t donorChannelCount, uint32_t seed)
{
    const auto donorParts = reader.read(donor, donorFsMultiple, donorChannelCount);
    auto parts = reader.read(frame, fsMultiple, channelCount);
    if (!parts || !donorParts)
        return std::nullopt;
    FrameMutator(seed).crossOver(*parts, *donorParts);
    return writeFrame(*parts);
}

bool structureMutationOff()
{
    static const bool off = [] {
        const char* mutator = std::getenv("MARLUNE_FUZZ_MUTATOR");
        return mutator != nullptr && std::string_view(mutator) == "bytes";
    }();
    return off;
}

bool bytesOnly(uint32_t seed)
{
    return structureMutationOff() || seed % 3 == 0;
}

bool crossesOver(uint32_t seed)
{
    return !structureMutationOff() && seed % 4 == 0;
}

} // namespace marlune::fuzz
