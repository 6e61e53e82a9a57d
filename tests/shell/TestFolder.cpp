/*
 * Creates a uniquely named folder under the system's temporary directory and deletes the whole
 * tree on destruction.
 */
#include "TestFolder.h"

#include <fstream>
#include <stdexcept>
#include <stdlib.h>

namespace marlune::test {

TestFolder::TestFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "marlune-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the pattern holds the real name afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a test folder");
    root_ = pattern;
}

TestFolder::~TestFolder()
{
    // The overload with an error code does not throw on a failed removal.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path TestFolder::write(std::string_view name, std::string_view bytes) const
{
    const std::filesystem::path file = root_ / name;
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

} // namespace marlune::test
