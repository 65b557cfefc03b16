// The main of every benchmark program. It starts the library as a host does, with GlobalInit before anything else
// touches libcurl, so that the benchmarks measure what a host runs: libcurl's memory callbacks among it.
//
// The benchmarks start processes of their own (the loopback enterprise's name server, and whatever the library
// starts), and keep their servers in objects that live until the process ends. So that none outlives the program,
// however it ends, the program's first process stays behind as a guard: it runs the benchmarks in a child, adopts
// every process that the child leaves orphaned, and once the child has ended, ends them all and answers the child's
// status as its own.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vyn/netutils/GlobalInit.h"

namespace {

pid_t gBenchmarks = -1;

void forward(int signal) {
    if (gBenchmarks > 0) {
        kill(gBenchmarks, signal);
    }
}

/// The processes whose parent is this one.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "pid (command) state ppid ...": the command may hold spaces and parentheses, the last ')' ends it.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto end = line.rfind(')');
        if (end == std::string::npos) {
            continue;
        }
        char state = 0;
        pid_t parent = 0;
        if (std::sscanf(line.c_str() + end + 1, " %c %d", &state, &parent) == 2 && parent == getpid()) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

/// Ends every process left to this one: politely first, then for good after a few seconds.
void endOrphans() {
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (auto left = children(); !left.empty(); left = children()) {
        const bool patient = std::chrono::steady_clock::now() < patience;
        for (const pid_t orphan : left) {
            kill(orphan, patient ? SIGTERM : SIGKILL);
            kill(orphan, SIGCONT);  // one that was stopped must run to end
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

/// Returns in the child, which runs the benchmarks; the guard never returns, and exits as the child did.
void guardTheBenchmarks() {
    // The program ends, as if told to stop, when whatever started it ends first (scripts/bench killed, say).
    const pid_t caller = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != caller) {
        std::exit(1);
    }
    // Orphans anywhere below are handed to this process rather than to the system's first process.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t parent = getpid();
    gBenchmarks = fork();
    if (gBenchmarks < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (gBenchmarks == 0) {
        // Should the guard itself be killed, the benchmarks go with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            std::_Exit(1);
        }
        return;
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        std::signal(signal, forward);
    }
    int status = 0;
    while (waitpid(gBenchmarks, &status, 0) < 0) {
    }
    endOrphans();
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

int main(int argc, char** argv) {
    guardTheBenchmarks();
    if (vyn::netutils::GlobalInit() != 0) {
        std::fprintf(stderr, "GlobalInit failed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
