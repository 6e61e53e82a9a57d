#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace marlune {

// A file that could not be opened or moved in: which file, and why.
class CFileException : public std::runtime_error {
public:
    // `reason` is a short phrase, e.g. the system's text for an error number.
    CFileException(std::wstring fileName, std::string reason);
    CFileException(std::wstring fileName, int systemError);

    const std::wstring& fileName() const { return fileName_; }
    const std::string& reason() const { return reason_; }
    // A sentence for the user, naming the file and the reason.
    std::wstring message() const;

private:
    std::wstring fileName_;
    std::string reason_;
};

// A file opened for reading, closed at the latest when the object goes.
class CFile {
public:
    enum SeekPosition { begin, current, end };

    // Opens `fileName` for reading. Throws CFileException when it cannot be opened, and for
    // anything but a regular file: a folder cannot be read as a file, and a pipe or a device
    // could block the window's thread for good.
    explicit CFile(std::wstring fileName);
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Reads up to `count` bytes; returns how many were read, fewer at the end of the file or
    // after a read error.
    std::size_t Read(void* buffer, std::size_t count);

    // Moves the position by `offset` from `from`; returns the new position. Throws
    // CFileException when the move is refused (a position before the start or beyond what
    // the system can address). A position past the end is allowed; reads there come up short.
    uint64_t Seek(int64_t offset, SeekPosition from);

    void Close();

private:
    std::wstring fileName_;
    int descriptor_ = -1;
};

} // namespace marlune
