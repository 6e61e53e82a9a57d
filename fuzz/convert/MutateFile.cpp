// libFuzzer's hooks for the convert target (linked only with libFuzzer): one "DSTF" frame of the
// file, chosen by the seed, mutated by its structure (fuzz/common/FrameMutation.h) at the
// geometry that the file's "FS  " and "CHNL" chunks state, or crossed with a frame of another
// file; the sizes of the frame's chunk and of the containers around it follow. Byte mutation
// takes a third of the mutations, files whose frames cannot be found, and frames that cannot be
// taken apart.
#include "fuzz/common/FrameMutation.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/DsdiffChunks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using namespace marlune::fuzz;
using marlune::testkit::ChunkAt;
using marlune::chunkHeaderBytes;
using marlune::maxChannelCount;

// Files of up to six channels, as the frame target's, have their frames mutated by structure;
// those of more (up to the converter's 127) are left to byte mutation, as the reader would hold a
// decoder of tens of megabytes for each such geometry.

// A file's geometry and the frames that lie whole inside it.
struct FileFrames {
    std::string bytes;
    int32_t fsMultiple = 0;
    int32_t channelCount = 0;
    std::vector<ChunkAt> chunks;
    std::vector<std::size_t> frames; // indices into chunks

    std::span<const uint8_t> frame(std::size_t index) const
    {
        const ChunkAt& chunk = chunks[frames[index]];
        return { reinterpret_cast<const uint8_t*>(bytes.data()) + chunk.offset + chunkHeaderBytes, chunk.size };
    }
};

std::optional<FileFrames> framesOf(const uint8_t* data, std::size_t size)
{
    FileFrames file { std::string(reinterpret_cast<const char*>(data), size), 0, 0, {}, {} };
    file.chunks = marlune::testkit::chunksOf(file.bytes);
    for (std::size_t index = 0; index < file.chunks.size(); ++index) {
        const ChunkAt& chunk = file.chunks[index];
        const std::size_t dataEnd = chunk.offset + chunkHeaderBytes + chunk.size;
        if (chunk.size > file.bytes.size() || dataEnd > file.bytes.size())
            continue;
        if (chunk.id == "FS  " && chunk.size >= 4)
            file.fsMultiple = static_cast<int32_t>(marlune::testkit::bigEndianAt(file.bytes, chunk.offset + 12, 4) / 44100);
        else if (chunk.id == "CHNL" && chunk.size >= 2)
            file.channelCount = static_cast<int32_t>(marlune::testkit::bigEndianAt(file.bytes, chunk.offset + 12, 2));
        else if (chunk.id == "DSTF" && chunk.size > 0)
            file.frames.push_back(index);
    }
    const bool knownRate = file.fsMultiple == 64 || file.fsMultiple == 128 || file.fsMultiple == 256;
    if (!knownRate || file.channelCount < 1 || file.channelCount > maxChannelCount || file.frames.empty())
        return std::nullopt;
    return file;
}

// The file with frame `index` replaced by `frame`: the frame's chunk gets its new size and pad
// byte, and each container around it ("FRM8", "DST ") grows or shrinks by as much.
std::string withFrame(const FileFrames& file, std::size_t index, const std::vector<uint8_t>& frame)
{
    const ChunkAt& old = file.chunks[file.frames[index]];
    const std::size_t oldEnd = std::min(file.bytes.size(), old.offset + chunkHeaderBytes + old.size + old.size % 2);
    const uint64_t newSize = frame.size();
    std::string bytes = file.bytes.substr(0, old.offset) + old.id + marlune::testkit::bigEndianBytes(8, newSize)
        + std::string(frame.begin(), frame.end()) + std::string(newSize % 2, '\0') + file.bytes.substr(oldEnd);
    const uint64_t growth = chunkHeaderBytes + newSize + newSize % 2 - (oldEnd - old.offset);
    for (const ChunkAt& chunk : file.chunks) {
        const bool container = chunk.id == "FRM8" || chunk.id == "DST ";
        if (container && chunk.offset < old.offset && chunk.offset + chunkHeaderBytes + chunk.size >= oldEnd)
            bytes = marlune::testkit::withSize(bytes, chunk, chunk.size + growth); // wraps as the file's size does
    }
    return bytes;
}

std::size_t put(const std::string& bytes, uint8_t* out, std::size_t maxSize)
{
    const std::size_t size = std::min(bytes.size(), maxSize);
    std::copy_n(bytes.begin(), size, out);
    return size;
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    static FrameReader reader;
    const auto file = bytesOnly(seed) ? std::nullopt : framesOf(data, size);
    if (!file)
        return LLVMFuzzerMutate(data, size, maxSize);
    const std::size_t index = seed / 3 % file->frames.size();
    const auto mutated = mutateFrame(reader, file->frame(index), file->fsMultiple, file->channelCount, seed);
    if (!mutated)
        return LLVMFuzzerMutate(data, size, maxSize);
    return put(withFrame(*file, index, *mutated), data, maxSize);
}

extern "C" std::size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, std::size_t size1, const uint8_t* data2,
    std::size_t size2, uint8_t* out, std::size_t maxOutSize, unsigned int seed)
{
    static FrameReader reader;
    if (!crossesOver(seed))
        return 0;
    const auto file = framesOf(data1, size1);
    const auto donor = framesOf(data2, size2);
    if (!file || !donor)
        return 0;
    const std::size_t index = seed / 4 % file->frames.size();
    const auto crossed = crossOverFrames(reader, file->frame(index), file->fsMultiple, file->channelCount,
        donor->frame(seed / 16 % donor->frames.size()), donor->fsMultiple, donor->channelCount, seed);
    return crossed ? put(withFrame(*file, index, *crossed), out, maxOutSize) : 0;
}
