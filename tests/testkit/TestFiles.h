#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace marlune::testkit {

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path(const std::string& name) const { return root_ / name; }

private:
    std::filesystem::path root_;
};

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// What one in-process conversion printed and returned.
struct ConversionRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs convert() with "kestrafold" and `arguments` as the argument vector.
ConversionRun runConvert(const std::vector<std::string>& arguments);

} // namespace marlune::testkit
