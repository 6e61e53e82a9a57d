#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace marlune::test {

// A fresh folder for one test, removed with everything in it afterwards.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path path(std::string_view name) const { return root_ / name; }
    // Writes `bytes` to the file `name` in the folder and returns its full name.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path root_;
};

} // namespace marlune::test
