// The kestrafold program as a process: exit codes and the separation of its two streams.
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace marlune {
namespace {

using namespace testkit;

struct ProcessRun {
    int exitCode;
    std::string out;
    std::string err;
};

ProcessRun runKestrafold(const TempDir& dir, const std::string& arguments)
{
    const std::string outPath = dir.path("stdout.txt").string();
    const std::string errPath = dir.path("stderr.txt").string();
    std::string command = KESTRAFOLD_PATH;
    for (const std::string& part : { " " + arguments, " >'" + outPath + "'", " 2>'" + errPath + "'" })
        command += part;
    const int status = std::system(command.c_str());
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outPath), readFile(errPath) };
}

TEST(KestrafoldProcess, ExitCodesAndStreams)
{
    TempDir dir;
    DstFile file;
    file.frames = { plainFrame(patternBytes(9408, 3)) };
    const std::string input = dir.path("in.dff").string();
    writeFile(input, file.bytes());

    ProcessRun run = runKestrafold(dir, "");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("ERROR: Must specify DSDIFF (DST) input file using -i option!\n\n\nUsage:\n"));

    run = runKestrafold(dir, "-h");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("\nUsage:\nReference Kestrafold"));

    run = runKestrafold(dir, "-i '" + input + "' -o");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "ERROR: No value for the DSD output file name was entered!\n\n");

    run = runKestrafold(dir, "-i '" + input + "' -o '" + dir.path("out.dff").string() + "'");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("Input filename     : " + input + "\n"));
    EXPECT_EQ(readFile(dir.path("out.dff")).size(), 130u + 9408u);
}

} // namespace
} // namespace marlune
