#include "tests/testkit/TestFiles.h"

#include "driver/Conversion.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace marlune::testkit {

TempDir::TempDir()
{
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() / ("marlune-test-" + std::to_string(random()));
    std::filesystem::create_directories(root_);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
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
    bytes << file.rdbuf();
    return bytes.str();
}

ConversionRun runConvert(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv { "kestrafold" };
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    ConversionRun run;
    run.exitCode = convert(argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

} // namespace marlune::testkit
