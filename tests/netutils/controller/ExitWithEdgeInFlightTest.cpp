#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/WaitUntil.h"

namespace vyn::netutils {
namespace {

// A host returns from main with the edge machinery running and requests in flight: the process ends by itself,
// cleanly, whether or not it put the edge on hold and cleaned up first.
TEST(ExitWithEdgeInFlight, TheHostExitsCleanlyWithOrWithoutResetAndCleanup) {
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "programs/vyn_exit_with_edge_in_flight")
            .string();
    const std::vector<std::vector<std::string>> runs = {{}, {"reset"}, {"reset", "cleanup"}, {"cleanup"}};
    for (const auto& steps : runs) {
        std::vector<std::string> arguments{program};
        arguments.insert(arguments.end(), steps.begin(), steps.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const std::string label = steps.empty() ? "plain" : steps.front() + (steps.size() > 1 ? "+" + steps[1] : "");

        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0) << program;
        int status = 0;
        const bool ended =
            test::waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(60));
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ended) << label << ": the program did not end";
        ASSERT_TRUE(WIFEXITED(status)) << label << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << label;
    }
}

}  // namespace
}  // namespace vyn::netutils
