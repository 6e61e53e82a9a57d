#pragma once

#include "fuzz/common/FrameParts.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace marlune::fuzz {

// What the libFuzzer hooks of the frame and convert targets call to mutate one DST frame by its
// structure (FrameMutator): take the frame apart, change its fields and its code, write it back.
// Nothing when the frame cannot be taken apart (a plain frame, side information the decoder
// refuses): the hook then mutates bytes.

// Changes fields of `frame`, then its arithmetic code: kept, changed, or re-made by the encoder
// for made-up DSD when the new side information is valid and the coding cheap enough.
std::optional<std::vector<uint8_t>> mutateFrame(FrameReader& reader, std::span<const uint8_t> frame,
    int32_t fsMultiple, int32_t channelCount, uint32_t seed);

// `frame` with one part of `donor` (of the donor's own geometry), its code kept.
std::optional<std::vector<uint8_t>> crossOverFrames(FrameReader& reader, std::span<const uint8_t> frame,
    int32_t fsMultiple, int32_t channelCount, std::span<const uint8_t> donor, int32_t donorFsMultiple,
    int32_t donorChannelCount, uint32_t seed);

// Whether this run mutates bytes only: the environment's MARLUNE_FUZZ_MUTATOR is "bytes" (to
// measure what the structure-aware mutation adds).
bool structureMutationOff();

// Whether this one mutation changes bytes, by its seed: a third of them, so that byte mutation
// still finds what the structure cannot express; all with structureMutationOff.
bool bytesOnly(uint32_t seed);

// Whether this one crossover swaps parts of frames, by its seed: one in four, as libFuzzer offers
// a crossover as often as a mutation; a declined one makes it choose again.
bool crossesOver(uint32_t seed);

} // namespace marlune::fuzz
