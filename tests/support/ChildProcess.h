#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vyn::test {

/// A program that a fixture runs for the length of its scope, such as a real proxy or name server. Its standard
/// output and error go to `outputPath` (or nowhere). Destruction sends SIGTERM (and SIGCONT, for a stopped program),
/// then SIGKILL if it has not ended within a few seconds, and reaps it. The child is also killed when the thread that
/// started it ends, so that a crashed test leaves nothing running.
class ChildProcess {
public:
    /// Starts `argv[0]` (an absolute path) with `argv`; throws std::system_error when it cannot be started.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& outputPath = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    struct Outcome {
        std::optional<int> exitCode;  ///< empty when the program was killed or did not end in time
        std::string output;           ///< its standard output and error
    };
    /// Runs a program to its end (killing it after `deadline`) and answers how it ended and what it printed.
    static Outcome run(const std::vector<std::string>& argv,
                       std::chrono::milliseconds deadline = std::chrono::seconds(100));

    pid_t pid() const { return pid_; }

    /// True while the program runs; reaps it once it has ended.
    bool running();

    /// The wait status once the program has ended.
    std::optional<int> waitStatus() const { return status_; }

    /// Ends the program and reaps it; a second call does nothing.
    void stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace vyn::test
