// Fuzz target: the drop window's check of a dropped file (checkDroppedFile), which walks the
// DSDIFF header up to the DST sound data with rules of its own before the user is asked anything.
//
// Besides crashes, hangs and what the sanitizers report, it checks that every input gets one of
// the check's own results: the file exists and is readable, so nothing may be thrown and the file
// object must always be created.
#include "shell/InputFileCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A private folder in memory for this process's dropped file. It is removed when the process
// ends normally; libFuzzer ends an interrupted or crashed run without that.
class Scratch {
public:
    Scratch()
        : folder_("/dev/shm/marlune-fuzz-droppedfile-" + std::to_string(getpid()))
    {
        std::filesystem::create_directories(folder_);
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path file() const { return folder_ / "dropped.dff"; }

private:
    std::filesystem::path folder_;
};

bool isCheckResult(int result)
{
    switch (result) {
    case marlune::checkAccepted:
    case marlune::checkBadStructure:
    case marlune::checkShortRead:
    case marlune::checkBadSampleRate:
    case marlune::checkNotDstCoded:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const Scratch scratch;
    static const std::wstring name = scratch.file().wstring();
    {
        std::ofstream file(scratch.file(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const int result = marlune::checkDroppedFile(name.c_str());
    if (!isCheckResult(result)) {
        std::fprintf(stderr, "The check gave %d, which is none of its results\n", result);
        std::abort();
    }
    return 0;
}
