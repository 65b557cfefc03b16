#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/WaitUntil.h"

namespace vyn {
namespace {

// The host program returns from main while the library's threads still work; the process must end by itself,
// cleanly and without waiting for them.
TEST(Exit, HostReturningWithWorkInFlightExitsCleanly) {
    // Built beside this test program.
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "programs/vyn_exit_with_work_in_flight")
            .string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0) << program;

    int status = 0;
    const bool ended = test::waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vyn
