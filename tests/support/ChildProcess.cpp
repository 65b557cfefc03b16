/*
 * Forks and executes a program, then tracks it through `pid_` and `status_` until it is reaped.
 * `running()` does the polling and stores the wait status; `stop()` and `run()` both build on it,
 * so the status is collected once and kept. `run()` wraps a whole lifetime, with the output
 * passing through a file in a temporary directory.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace vyn::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& outputPath) {
    // Everything the child needs is prepared before fork: after it, only async-signal-safe calls are allowed.
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const char* output = outputPath.empty() ? "/dev/null" : outputPath.c_str();
    const pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that ends after the prctl call; a changed parent
        // pid shows that it ended before.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(output, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0) {
            ::_exit(127);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        // execv keeps the signal mask, so an inherited block on SIGTERM would make `stop()` wait
        // out its five seconds.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    stop();
}

ChildProcess::Outcome ChildProcess::run(const std::vector<std::string>& argv, std::chrono::milliseconds deadline) {
    const TempDir dir("vyn-run");
    const auto outputPath = dir.path() / "output";
    Outcome outcome;
    {
        // The inner scope ends the child before its output is read and before the directory goes
        // away.
        ChildProcess child(argv, outputPath.string());
        if (waitUntil([&child] { return !child.running(); }, deadline)) {
            const int status = *child.waitStatus();
            if (WIFEXITED(status)) {
                outcome.exitCode = WEXITSTATUS(status);
            }
        }
    }
    outcome.output = dir.read("output").value_or("");
    return outcome;
}

bool ChildProcess::running() {
    // Once reaped, the pid may belong to another process, so it must not be waited on or signalled
    // again.
    if (status_ || pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

void ChildProcess::stop() {
    if (!running()) {
        return;
    }
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);  // a stopped program acts on SIGTERM only once it runs again
    if (!waitUntil([this] { return !running(); }, std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = status;
    }
}

}  // namespace vyn::test
