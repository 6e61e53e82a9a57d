#include "batch/BatchPlan.h"

#include "common/FatalError.h"
#include "dsdiff/FileKind.h"

#include <algorithm>
#include <map>

namespace marlune {

namespace fs = std::filesystem;

namespace {

fs::path outputOf(const fs::path& relative, const fs::path& outputFolder, OutputFormat format)
{
    fs::path output = outputFolder / relative;
    output.replace_extension(format == OutputFormat::dsf ? ".dsf" : ".dff");
    return output;
}

// A file to convert to `relative` below the output folder, or to skip when it is no DSDIFF file
// with DST sound data.
BatchItem itemOf(const fs::path& input, const fs::path& relative, const fs::path& outputFolder, OutputFormat format)
{
    if (dsdiffKindOf(input.string()) != DsdiffKind::dst)
        return { input, {}, false };
    return { input, outputOf(relative, outputFolder, format), true };
}

// A path that names the same file however it was spelled, for telling files apart.
fs::path identityOf(const fs::path& path)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    return error ? fs::absolute(path) : canonical;
}

void walkFolder(const fs::path& folder, const fs::path& outputFolder, OutputFormat format, std::vector<BatchItem>& items)
{
    const fs::path outputIdentity = identityOf(outputFolder);
    std::error_code error;
    // Symbolic links to folders are not followed: a link could lead round in a circle, or out of
    // the collection that was named.
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        if (entry.is_directory() && !entry.is_symlink() && identityOf(entry.path()) == outputIdentity) {
            walk.disable_recursion_pending(); // the outputs are no inputs
            continue;
        }
        if (entry.is_regular_file())
            items.push_back(itemOf(entry.path(), fs::relative(entry.path(), folder), outputFolder, format));
    }
    if (error)
        throw FatalError("ERROR: Cannot read the folder " + folder.string() + " (" + error.message() + ")!\n");
}

} // namespace

std::vector<BatchItem> planBatch(const std::vector<std::string>& inputs, const std::string& outputFolder, OutputFormat format)
{
    std::vector<BatchItem> items;
    for (const std::string& input : inputs) {
        std::error_code error;
        const fs::file_status status = fs::status(input, error);
        if (fs::is_directory(status))
            walkFolder(input, outputFolder, format, items);
        else if (fs::exists(status))
            items.push_back(itemOf(input, fs::path(input).filename(), outputFolder, format));
        else
            throw FatalError("ERROR: No such file or folder: " + input + "\n");
    }
    std::sort(items.begin(), items.end(), [](const BatchItem& a, const BatchItem& b) { return a.input.native() < b.input.native(); });

    // One file reached twice (a folder and a file in it) is one item; two files that would make
    // one output are refused before anything is converted.
    std::vector<BatchItem> unique;
    std::map<fs::path, fs::path> inputOfOutput;
    std::vector<fs::path> seenInputs;
    for (BatchItem& item : items) {
        const fs::path identity = identityOf(item.input);
        if (std::find(seenInputs.begin(), seenInputs.end(), identity) != seenInputs.end())
            continue;
        seenInputs.push_back(identity);
        if (item.dstCoded) {
            const auto [at, added] = inputOfOutput.emplace(identityOf(item.output), item.input);
            if (!added)
                throw FatalError("ERROR: " + at->second.string() + " and " + item.input.string() + " would both be converted to "
                    + item.output.string() + "!\n");
        }
        unique.push_back(std::move(item));
    }
    return unique;
}

} // namespace marlune
