#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace marlune {

// A file opened for reading as the DSDIFF readers see it: a position, reads of exact byte counts,
// big-endian numbers, and moves that never land beyond the end of the file.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `name` for reading. Returns 0, or the system's error number when it cannot be opened
    // (EISDIR for a folder: one opens for reading on Linux, but it is no more an input file than
    // a missing one).
    int open(const std::string& name);

    // Bytes in the file; for anything but a regular file (a pipe, a device) as many as a position
    // can hold, so that only the reads find its end.
    uint64_t size() const { return size_; }

    uint64_t position() const;
    void seekTo(uint64_t position);

    // Reads exactly `count` bytes at the position; false when fewer could be read.
    bool read(void* bytes, std::size_t count);
    // Reads up to `count` bytes at the position; returns how many, fewer at the end of the file.
    std::size_t readSome(void* bytes, std::size_t count);
    bool readAt(uint64_t offset, void* bytes, std::size_t count);
    // A big-endian unsigned number of `width` bytes (1 to 8).
    bool readNumber(int width, uint64_t& value);

    // Moves forward by `count` bytes; false, without moving, when that would land beyond the end.
    bool skip(uint64_t count);

    // Closes the file; false when closing failed.
    bool close();

private:
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, CloseFile> stream_;
    uint64_t size_ = 0;
};

} // namespace marlune
