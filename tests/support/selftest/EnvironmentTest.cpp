/*
 * Tests the fixtures that touch the machine itself: the isolated environment, temporary
 * directories, child processes, worker threads and network namespaces. Several tests put a fixture
 * in an inner scope, let that scope end and then look from outside, through system calls or /proc,
 * for what it left behind. The helpers turn the state of the system into values that are easy to
 * compare. The environment tests count on the program's main having set up an isolated home
 * already.
 */
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ChildProcess.h"
#include "support/Dnsmasq.h"
#include "support/NetworkNamespace.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/Workers.h"

namespace vyn::test {
namespace {

// The marker keeps a variable that is unset apart from one that is set but empty.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

TEST(EnvironmentTest, TestProgramsRunWithoutTheMachinesHomeOrProxies) {
    EXPECT_NE(environment("HOME").find("vyn-home"), std::string::npos) << environment("HOME");
    // Searching backwards from position 0 can match only there, so 0 means that the path starts
    // with the home directory.
    EXPECT_EQ(environment("XDG_CONFIG_HOME").rfind(environment("HOME"), 0), 0u);
    for (const char* name : IsolatedEnvironment::kProxyVariables) {
        EXPECT_EQ(environment(name), "(unset)") << name;
    }
}

TEST(EnvironmentTest, IsolationIsUndoneAtTheEndOfItsScope) {
    ::setenv("https_proxy", "http://proxy.invalid:3128", 1);
    // This is already the isolated home from main, so the inner isolation must restore the outer
    // one.
    const std::string home = environment("HOME");
    {
        IsolatedEnvironment isolation;
        EXPECT_EQ(environment("https_proxy"), "(unset)");
        EXPECT_EQ(environment("HOME"), isolation.home().string());
    }
    EXPECT_EQ(environment("https_proxy"), "http://proxy.invalid:3128");
    EXPECT_EQ(environment("HOME"), home);
    ::unsetenv("https_proxy");
}

// The death test runs this program again, from the start of the test, and ends it at once, past every destructor.
// The temporary directory is one inside this program's home (no TempDir, which that second run would make too).
TEST(EnvironmentTest, AProgramRunAgainThatEndsAbruptlyLeavesNothingInTheTemporaryDirectory) {
    // The default style only forks, so main would not run again in the child and would make no
    // second isolated home.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto temporary = std::filesystem::path(environment("HOME")) / "tmp";
    std::filesystem::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    EXPECT_EXIT(::_exit(0), ::testing::ExitedWithCode(0), "");
    ::unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

TEST(EnvironmentTest, TempDirIsRemovedWithItsContent) {
    std::filesystem::path path;
    {
        TempConfigDir dir;
        path = dir.path();
        dir.write("sub/edge.dat", "data");
        EXPECT_EQ(dir.read("sub/edge.dat"), "data");
        EXPECT_EQ(dir.read("missing"), std::nullopt);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ChildProcessTest, RunsToItsEndAndTellsHowItEnded) {
    const auto outcome = ChildProcess::run({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(outcome.exitCode, 3);
    // Both streams end up in one text, in the order in which they were written.
    EXPECT_EQ(outcome.output, "out\nerr\n");
    // A program that cannot be executed is reported as a shell does it, with exit code 127, not by
    // an exception.
    EXPECT_EQ(ChildProcess::run({"/nonexistent/program"}).exitCode, 127);
}

TEST(ChildProcessTest, EndsTheProgramWithItsScope) {
    pid_t pid = 0;
    {
        ChildProcess sleeper({"/bin/sleep", "1000"});
        pid = sleeper.pid();
        EXPECT_TRUE(sleeper.running());
    }
    // Signal 0 sends nothing and only checks that the process exists. A zombie still exists, so
    // ESRCH shows that the child was reaped as well as ended.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

/// True once `pid` has ended: gone, or a zombie that nobody reaps.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The state follows the program's name, which stands in parentheses and may itself contain
    // spaces or parentheses; hence the search for the last one. In "42 (sleep) Z 1" it is at index
    // 9 and the state at 11.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A test program halted by a sanitizer or a crash runs no destructor: what its fixtures started ends with it anyway.
TEST(ChildProcessTest, TheFixturesProgramsEndWithATestProgramThatIsKilled) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        ::close(pipeEnds[0]);
        const ChildProcess sleeper({"/bin/sleep", "1000"});
        const Dnsmasq nameServer;
        // Lists the children of the calling thread only, so both fixtures must have been started
        // from this thread, and before this read.
        std::ifstream children("/proc/thread-self/children");
        const std::string pids{std::istreambuf_iterator<char>(children), std::istreambuf_iterator<char>()};
        static_cast<void>(!::write(pipeEnds[1], pids.data(), pids.size()));
        ::raise(SIGKILL);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[256];
    // The read returns 0 only when no process holds the write end any more, which is why this
    // process closes its own copy first.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(test, &status, 0), test);
    ASSERT_TRUE(WIFSIGNALED(status));

    std::vector<pid_t> started;
    std::istringstream list(text);
    for (pid_t pid = 0; list >> pid;) {
        started.push_back(pid);
    }
    ASSERT_EQ(started.size(), 2u) << "the sleeper and dnsmasq: " << text;
    for (const pid_t pid : started) {
        // The programs may end a little after their parent, so this waits. They are not children
        // of this process, which therefore cannot reap them with waitpid.
        EXPECT_TRUE(waitUntil([pid] { return ended(pid); })) << "process " << pid << " outlived its test program";
        ::kill(pid, SIGKILL);  // when it did not, it ends here rather than with the machine
    }
}

// A fixture that throws while a test's threads run must not end the whole test program.
TEST(WorkersTest, AreStoppedAndJoinedWhenTheTestLeavesByAnException) {
    // Declared outside the block so that it outlives the workers, which still count it down while
    // the exception unwinds.
    std::atomic<int> running{0};
    EXPECT_THROW(
        {
            Workers workers;
            for (int i = 0; i < 3; ++i) {
                workers.start([&] {
                    ++running;
                    while (!workers.stopping()) {
                        std::this_thread::yield();
                    }
                    --running;
                });
            }
            EXPECT_TRUE(waitUntil([&] { return running == 3; }));
            throw std::runtime_error("the name server did not start again");
        },
        std::runtime_error);
    // Each worker counts down as its last step, so 0 right after the block shows that all three
    // were joined, not merely told to stop.
    EXPECT_EQ(running, 0);
}

std::set<std::string> interfaceAddresses(const std::string& interface) {
    std::set<std::string> addresses;
    ifaddrs* list = nullptr;
    ::getifaddrs(&list);
    for (auto* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address can have a null ifa_addr, so that is checked before the
        // family is read.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET && interface == entry->ifa_name) {
            char text[INET_ADDRSTRLEN];
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
            addresses.insert(text);
        }
    }
    ::freeifaddrs(list);
    return addresses;
}

TEST(NetworkNamespaceTest, TestRunsInAFreshNamespaceWhereItMayChangeAddresses) {
    VYN_IN_NETWORK_NAMESPACE();
    EXPECT_EQ(interfaceAddresses("lo"), std::set<std::string>{"127.0.0.1"}) << "loopback is up";
    {
        VethPair veth;
        EXPECT_EQ(::if_nametoindex("vyn2"), 0u) << "nothing of the machine's is here";
        // if_nametoindex answers 0 when there is no interface of that name.
        ASSERT_NE(::if_nametoindex(veth.name().c_str()), 0u);
        ASSERT_TRUE(veth.addAddress("192.0.2.1/24"));
        EXPECT_EQ(interfaceAddresses(veth.name()), std::set<std::string>{"192.0.2.1"});
        ASSERT_TRUE(veth.removeAddress("192.0.2.1/24"));
        EXPECT_TRUE(interfaceAddresses(veth.name()).empty());
    }
    EXPECT_EQ(::if_nametoindex("vyn0"), 0u) << "the pair ends with its scope";
}

}  // namespace
}  // namespace vyn::test
