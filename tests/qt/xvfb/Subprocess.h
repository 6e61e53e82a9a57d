#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marlune::test {

// A child process, ended with the test (and with the test process, should that die first).
class Subprocess {
public:
    // Starts `argv` with `environment` added to this process's. Standard output goes to a pipe
    // that readLine() reads; standard error is kept, for the test's log.
    Subprocess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // The exit code once the process has ended within `timeout`; nothing while it still runs
    // (or when a signal ended it).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // The next line of standard output within `timeout`, without its line break.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

private:
    int pid_ = -1;
    int output_ = -1;
    std::string pending_;
    bool ended_ = false;
    std::optional<int> exitCode_;
};

// Runs `argv` to its end and returns its exit code and standard output.
struct CommandResult {
    int exitCode = -1;
    std::string output;
};
CommandResult runCommand(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);

// The full name of `program` found on PATH (or as given, when it holds a slash); empty when
// there is none.
std::string findProgram(const std::string& program);

} // namespace marlune::test
