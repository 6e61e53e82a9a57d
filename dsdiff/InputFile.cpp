/*
 * Wraps a C stream for reading, with 64-bit offsets and a size taken once when the file is opened.
 * readAt() and skip() check against that size, while seekTo() goes wherever it is told. Everything
 * but open() and size() needs a file that was opened successfully and not yet closed.
 */
#include "dsdiff/InputFile.h"

#include "dsdiff/BigEndian.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>

namespace marlune {

int InputFile::open(const std::string& name)
{
    stream_.reset(std::fopen(name.c_str(), "rb"));
    if (!stream_)
        return errno;
    struct stat status {};
    // The error is stored before the stream is closed, as closing may change errno.
    const int error = fstat(fileno(stream_.get()), &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    if (error != 0) {
        stream_.reset();
        return error;
    }
    // INT64_MAX is used because offsets are signed.
    size_ = static_cast<uint64_t>(S_ISREG(status.st_mode) ? status.st_size : INT64_MAX);
    return 0;
}

uint64_t InputFile::position() const
{
    return static_cast<uint64_t>(ftello(stream_.get()));
}

void InputFile::seekTo(uint64_t target)
{
    fseeko(stream_.get(), static_cast<off_t>(target), SEEK_SET);
}

bool InputFile::read(void* bytes, std::size_t count)
{
    return readSome(bytes, count) == count;
}

std::size_t InputFile::readSome(void* bytes, std::size_t count)
{
    return std::fread(bytes, 1, count, stream_.get());
}

bool InputFile::readAt(uint64_t offset, void* bytes, std::size_t count)
{
    // Moves the shared position too, so a sequential reader has to seek back afterwards.
    return offset <= size_ && fseeko(stream_.get(), static_cast<off_t>(offset), SEEK_SET) == 0 && read(bytes, count);
}

// On a short read `value` keeps what it held.
bool InputFile::readNumber(int width, uint64_t& value)
{
    unsigned char bytes[8];
    if (!read(bytes, static_cast<std::size_t>(width)))
        return false;
    value = bigEndian::read(bytes, width);
    return true;
}

bool InputFile::skip(uint64_t count)
{
    const uint64_t here = position();
    // Sizes are unsigned 64-bit: compare against what is left, so that no size can wrap into a
    // backwards move.
    if (here > size_ || count > size_ - here)
        return false;
    // With 10 bytes left a count of 10 lands exactly on the end and succeeds; 11 is refused above.
    seekTo(here + count);
    return true;
}

bool InputFile::close()
{
    return std::fclose(stream_.release()) == 0;
}

} // namespace marlune
