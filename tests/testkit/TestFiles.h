#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace marlune::testkit {

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path path(std::string_view name) const { return root_ / name; }
    // Writes `bytes` to the file `name` in the folder and returns its full name.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path root_;
};

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

// Bytes as a string, for comparing with files and built chunks.
std::string asString(const std::vector<uint8_t>& bytes);

// What one in-process run of kestrafold printed and returned.
struct ConversionRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs kestrafold's command line in this process, with "kestrafold" and `arguments` as the
// argument vector.
ConversionRun runConvert(const std::vector<std::string>& arguments);

} // namespace marlune::testkit
