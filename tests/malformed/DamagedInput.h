#pragma once

// What the malformed-file suite expects of a damaged input: the exit code, the message that ends
// the conversion and what is left of the output.

#include "common/FatalError.h"
#include "tests/testkit/DsdiffChunks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marlune::malformed {

enum class Remains {
    nothing,    // no output was created
    incomplete, // the header with zero sizes, then the frames written before the failure
    complete,   // the header with patched sizes, then every frame
};

struct Expected {
    int exitCode = 1;
    // The text that ends the conversion, exactly; "%s" stands for the input's name.
    std::string message;
    Stream stream = Stream::standardError;
    Remains remains = Remains::nothing;
    // The output's frames, as indices into the file's frames (a concealed frame repeats the index
    // of the frame before it).
    std::vector<int> frames;
};

Expected nothingLeft(std::string message, Stream stream = Stream::standardError);
Expected incomplete(std::string message, std::vector<int> frames, Stream stream = Stream::standardError);
Expected complete(std::vector<int> frames);
// Frames concealed after a failed end check: exit code 2, their messages, the whole output.
Expected concealed(std::vector<int> frames, int concealedCount, int firstConcealed);
// Frames that end, without an announced count, where the sound data goes on: exit code 2, the
// frames before as a complete output, and a warning naming the frame and the file offset.
Expected endedEarly(std::vector<int> frames, uint64_t offset);

// The frames 0 .. count - 1.
std::vector<int> firstFrames(int count);

// A DSDIFF file whose chunks the cases damage: where each chunk starts and how large it says it is.
using testkit::ChunkAt;
using testkit::chunksOf;
using testkit::findChunk;
using testkit::withSize;

// `file` with its bytes from `offset` on replaced by `bytes`.
std::string patched(std::string file, std::size_t offset, const std::string& bytes);

// Converts a file of these bytes to DSDIFF, without its metadata, and checks the outcome against
// `expected`; `dsdFrames` are the DSD bytes of the file's frames, `channelCount` its channels at
// 64 × 44100 Hz.
void expectConversion(const std::string& fileBytes, const Expected& expected,
    const std::vector<std::string>& dsdFrames, int channelCount);

} // namespace marlune::malformed
