// The main() of a fuzz target in the normal build: runs LLVMFuzzerTestOneInput over every file
// named on the command line, and over every file inside each folder named, in name order. So the
// targets build and run with any compiler, and ctest replays their seed corpora under the
// sanitizers. With libFuzzer (-DMARLUNE_FUZZ=ON) the fuzzer's own main() takes this one's place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

std::vector<uint8_t> contentsOf(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

std::vector<std::filesystem::path> inputsIn(const std::filesystem::path& path)
{
    if (!std::filesystem::is_directory(path))
        return { path };
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::filesystem::exists(argv[i])) {
            std::fprintf(stderr, "No such file or folder: %s\n", argv[i]);
            return 1;
        }
        for (const auto& input : inputsIn(argv[i])) {
            const std::vector<uint8_t> bytes = contentsOf(input);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("%zu inputs replayed\n", replayed);
    // A corpus that has gone missing must not pass as a corpus that passed.
    return replayed > 0 ? 0 : 1;
}
