/*
 * Reads regular files through POSIX descriptors and turns a failure to open or seek into an
 * exception with the file name and a reason. The constructor either leaves an open descriptor or
 * throws; reading and seeking share that descriptor's position until Close gives it up.
 */
#include "platform/File.h"

#include "platform/Utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace marlune {

// The base class is initialised first, so toUtf8 reads the name before it is moved from.
CFileException::CFileException(std::wstring fileName, std::string reason)
    : std::runtime_error(toUtf8(fileName) + ": " + reason), fileName_(std::move(fileName)), reason_(std::move(reason))
{
}

CFileException::CFileException(std::wstring fileName, int systemError)
    : CFileException(std::move(fileName), std::generic_category().message(systemError))
{
}

std::wstring CFileException::message() const
{
    // The reasons are the system's English phrases: plain ASCII.
    return L"The file\n" + fileName_ + L"\ncannot be read: " + std::wstring(reason_.begin(), reason_.end()) + L".";
}

CFile::CFile(std::wstring fileName)
    : fileName_(std::move(fileName))
{
    // Non-blocking, so that opening a pipe cannot wait for a writer; only regular files are kept.
    descriptor_ = ::open(toUtf8(fileName_).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor_ < 0)
        throw CFileException(fileName_, errno);
    struct stat status {};
    // A constructor that throws runs no destructor, so each failure from here on closes the
    // descriptor itself.
    if (::fstat(descriptor_, &status) != 0) {
        // Close may change errno, so the error is saved first.
        const int error = errno;
        Close();
        throw CFileException(fileName_, error);
    }
    if (!S_ISREG(status.st_mode)) {
        Close();
        if (S_ISDIR(status.st_mode))
            throw CFileException(fileName_, EISDIR);
        throw CFileException(fileName_, "it is not a regular file");
    }
}

CFile::~CFile()
{
    Close();
}

std::size_t CFile::Read(void* buffer, std::size_t count)
{
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    // One read may bring less than asked for, so the loop goes on until the count is reached, the
    // file ends or an error other than an interruption occurs.
    while (done < count) {
        const ssize_t got = ::read(descriptor_, bytes + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from)
{
    const int whence = from == begin ? SEEK_SET : from == end ? SEEK_END : SEEK_CUR;
    const off_t position = ::lseek(descriptor_, static_cast<off_t>(offset), whence);
    if (position < 0)
        throw CFileException(fileName_, errno);
    return static_cast<uint64_t>(position);
}

void CFile::Close()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    // With -1 a second Close, such as the destructor's, closes nothing.
    descriptor_ = -1;
}

} // namespace marlune
