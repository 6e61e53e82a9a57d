// The kestrafold program as a process: exit codes, the separation of its two streams, and Ctrl-C
// in a batch.
#include "tests/testkit/CodedFrames.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace marlune {
namespace {

using namespace testkit;

// What one finished process left behind; exitCode is -1 if it did not exit normally.
struct ProcessRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the program through the shell, with each stream redirected to its own file in `dir`. The
// arguments are inserted as they are, so callers must quote paths themselves. A further run in the
// same folder overwrites both files, which is why they are read before returning.
ProcessRun runKestrafold(const TempDir& dir, const std::string& arguments)
{
    const std::string outPath = dir.path("stdout.txt").string();
    const std::string errPath = dir.path("stderr.txt").string();
    std::string command = KESTRAFOLD_PATH;
    for (const std::string& part : { " " + arguments, " >'" + outPath + "'", " 2>'" + errPath + "'" })
        command += part;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, which has to be extracted from it.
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

    // The one error here that goes to standard output, although the exit code is 1 as for the
    // others.
    run = runKestrafold(dir, "-i '" + input + "' -o");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "ERROR: No value for the DSD output file name was entered!\n\n");

    run = runKestrafold(dir, "-i '" + input + "' -o '" + dir.path("out.dff").string() + "'");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("Input filename     : " + input + "\n"));
    // The frame's 9408 bytes of sound plus 130 bytes of container.
    EXPECT_EQ(readFile(dir.path("out.dff")).size(), 130u + 9408u);
}

// A DST file of `frameCount` copies of one coded mono frame: long enough to be caught converting.
std::string longDstFile(int frameCount)
{
    DstFile file;
    file.channelCount = 1;
    file.frames.assign(static_cast<std::size_t>(frameCount), codedMonoFrame(3));
    return file.bytes();
}

TEST(KestrafoldProcess, CtrlCInABatchRemovesTheFileInProgressAndSumsUp)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path("in"));
    for (const char* name : { "in/1.dff", "in/2.dff", "in/3.dff" })
        writeFile(dir.path(name), longDstFile(1500));
    const std::string out = dir.path("out").string();

    const std::string program = KESTRAFOLD_PATH;
    const std::string input = dir.path("in").string();
    // Started directly and not through the shell, so that pid is the program itself and the signal
    // reaches it. posix_spawn wants pointers to non-const characters but does not change the
    // strings.
    char* const argv[] = { const_cast<char*>(program.c_str()), const_cast<char*>("-d"), const_cast<char*>(out.c_str()),
        const_cast<char*>(input.c_str()), nullptr };
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, dir.path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, dir.path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 is success.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &files, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&files);

    // Interrupt while the second file is being written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The .part file of 2.dff shows that 1.dff is finished and the second conversion has begun.
    // The deadline keeps a program that gets stuck from blocking the test forever.
    while (!std::filesystem::exists(dir.path("out/2.dff.part")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    // WEXITSTATUS has a meaning only after a normal exit, so this check must come first.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of stopping";
    // 128 + 2, the shell's convention for a program stopped by SIGINT.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // The interrupted file and the one not yet started appear in none of the three counts.
    EXPECT_TRUE(readFile(dir.path("stdout.txt")).ends_with("1 converted (0 with concealed frames), 0 failed, 0 skipped.\n"));
    EXPECT_EQ(readFile(dir.path("stderr.txt")), "Interrupted.\n");
    EXPECT_TRUE(std::filesystem::exists(dir.path("out/1.dff")));
    // Neither the partial file nor one under the final name may remain, since a later run would
    // take the latter for a finished output and skip it.
    EXPECT_FALSE(std::filesystem::exists(dir.path("out/2.dff.part")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("out/2.dff")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("out/3.dff")));
}

} // namespace
} // namespace marlune
