/*
 * Starts child processes by fork and exec with their standard output on a pipe, then reads that
 * pipe and reaps them. start() serves both Subprocess, whose waits have a time limit, and
 * runCommand(), which blocks until the output ends and the child has exited. Strings and pointer
 * lists are built before the fork, because the child must not allocate memory.
 */
#include "Subprocess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace marlune::test {

namespace {

using Clock = std::chrono::steady_clock;

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execute(const std::vector<char*>& argv, const std::vector<char*>& environment, int output)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(output, STDOUT_FILENO);
    ::execve(argv[0], argv.data(), environment.data());
    ::_exit(127);
}

// This process's environment with `extra` set over it.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // An inherited entry whose name is in `extra` is left out, so the child sees only the new
        // value.
        if (!extra.contains(text.substr(0, text.find('='))))
            entries.push_back(text);
    }
    for (const auto& [name, value] : extra)
        entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into `texts`, which must stay alive and unchanged while the list is used.
// execve() needs the closing null.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (std::string& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// Starts the process; returns its pid and the read end of its standard output.
std::pair<int, int> start(std::vector<std::string> argv, const std::map<std::string, std::string>& environment)
{
    // A program that is not found leaves an empty name: execve() then fails and the child exits
    // with 127.
    argv[0] = findProgram(argv[0]);
    std::vector<std::string> environmentTexts = environmentWith(environment);
    const std::vector<char*> argumentList = pointers(argv);
    const std::vector<char*> environmentList = pointers(environmentTexts);
    int pipeEnds[2];
    // Close-on-exec keeps the pipe's ends out of the started programs; the copy that dup2() makes
    // as standard output lacks the flag and survives.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return { -1, -1 };
    // The parent closes its write end after the fork, or it would never see the end of the output.
    const int pid = ::fork();
    if (pid == 0)
        execute(argumentList, environmentList, pipeEnds[1]);
    ::close(pipeEnds[1]);
    return { pid, pipeEnds[0] };
}

} // namespace

std::string findProgram(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        // The last folder has no colon after it, so min() turns npos into the length. With
        // "/usr/bin:/bin", end is 8, then 13, and start = 14 ends the loop.
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

Subprocess::Subprocess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment)
{
    std::tie(pid_, output_) = start(argv, environment);
}

Subprocess::~Subprocess()
{
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGTERM);
        // waitForExit() also returns nothing for a child ended by a signal, so ended_ is what
        // tells whether it was reaped. A reaped pid must not be signalled: the system may have
        // given it to another process.
        if (!waitForExit(std::chrono::milliseconds(2000)) && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (output_ >= 0)
        ::close(output_);
}

std::optional<int> Subprocess::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!ended_ && pid_ > 0) {
        int status = 0;
        const int done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Set for an end by signal too, where exitCode_ stays empty. Later calls skip
            // waitpid(), which can report a child's end only once.
            ended_ = true;
            if (WIFEXITED(status))
                exitCode_ = WEXITSTATUS(status);
            break;
        }
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exitCode_;
}

std::optional<std::string> Subprocess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (true) {
        // One read can bring several lines or part of one: from "ready\ndrag" this returns "ready"
        // and keeps "drag" for the next call.
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        // Each round waits only for the time left, so output arriving in pieces does not extend
        // the timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || output_ < 0)
            return std::nullopt;
        pollfd request { output_, POLLIN, 0 };
        if (::poll(&request, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got <= 0)
            return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

CommandResult runCommand(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment)
{
    const auto [pid, output] = start(argv, environment);
    CommandResult result;
    if (pid < 0)
        return result;
    char buffer[256];
    // The output is read to its end before waitpid(): a child that fills the pipe would otherwise
    // block in its write and never exit.
    for (ssize_t got; (got = ::read(output, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An end by signal gives -1, the same as a failed start.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace marlune::test
