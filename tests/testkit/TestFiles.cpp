/*
 * Gives tests scratch folders, whole-file binary reads and writes, and an in-process run of the
 * command line whose output is captured in strings. File failures surface as std::runtime_error,
 * so a test stops there.
 */
#include "tests/testkit/TestFiles.h"

#include "cli/Kestrafold.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

namespace marlune::testkit {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "marlune-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and `pattern` then
    // holds the real folder name.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a test folder");
    root_ = pattern;
}

TempDir::~TempDir()
{
    // Taking an error_code keeps a failed removal from throwing out of the destructor, which would
    // terminate the test run.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view bytes) const
{
    const std::filesystem::path file = path(name);
    writeFile(file, bytes);
    return file;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    // An empty file sets failbit on `bytes`, yet str() still returns an empty string.
    bytes << file.rdbuf();
    return bytes.str();
}

std::string asString(const std::vector<uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

ConversionRun runConvert(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv { "kestrafold" };
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    // The null ends the vector as in main's argv; the other pointers borrow from `arguments`.
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    ConversionRun run;
    run.exitCode = runKestrafold(argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

} // namespace marlune::testkit
