/*
 * Re-executes the running test program under unshare, filtered to the current test, and turns the
 * child's exit code and printed summary into the outcome of the outer test. An environment
 * variable set for the child tells the two runs apart, so the test body goes ahead there instead
 * of starting yet another child. Links and addresses are changed by running the ip program,
 * whereas a system file is replaced by a bind mount made directly from this process.
 */
#include "support/NetworkNamespace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "support/ChildProcess.h"

namespace vyn::test {
namespace {

constexpr const char* kInsideVariable = "VYN_TEST_IN_NETNS";
constexpr const char* kUnshare = "/usr/bin/unshare";

// Gives the first executable candidate, or an empty string when there is none; unavailableReason()
// checks for that before a child is started.
std::string ipProgram() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// Just the exact value "1" counts: unset, "0" or "true" all leave the test skipped rather than
// failed.
bool namespacesRequired() {
    const char* required = std::getenv("VYN_REQUIRE_NAMESPACES");
    return required != nullptr && std::string(required) == "1";
}

}  // namespace

bool NetworkNamespace::inside() {
    const char* value = std::getenv(kInsideVariable);
    return value != nullptr && std::string(value) == "1";
}

std::string NetworkNamespace::unavailableReason() {
    // A function-local static, so the probe with its child process runs once per program and later
    // calls reuse the answer.
    static const std::string reason = [] {
        if (::access(kUnshare, X_OK) != 0) {
            return std::string(kUnshare) + " is missing (util-linux)";
        }
        if (ipProgram().empty()) {
            return std::string("ip is missing (iproute2)");
        }
        // An installed unshare may still be refused by the kernel, so the probe makes a real
        // namespace with the same flags as the test run.
        const auto outcome = ChildProcess::run({kUnshare, "-Urnm", ipProgram(), "link", "set", "lo", "up"});
        if (outcome.exitCode != 0) {
            return "network namespaces are not allowed here: unshare -Urnm: " + outcome.output;
        }
        return std::string();
    }();
    return reason;
}

bool NetworkNamespace::ip(const std::string& arguments) {
    std::vector<std::string> argv{ipProgram()};
    std::istringstream words(arguments);
    // Splits at whitespace with no quoting: "link set vyn0 up" becomes four arguments, and an
    // argument that holds a space cannot be passed.
    for (std::string word; words >> word;) {
        argv.push_back(word);
    }
    const auto outcome = ChildProcess::run(argv);
    if (outcome.exitCode != 0) {
        ADD_FAILURE() << "ip " << arguments << " failed: " << outcome.output;
        return false;
    }
    return true;
}

void NetworkNamespace::runCurrentTestInside() {
    if (const auto reason = unavailableReason(); !reason.empty()) {
        if (namespacesRequired()) {
            FAIL() << reason << " (VYN_REQUIRE_NAMESPACES=1 makes this a failure)";
        }
        GTEST_SKIP() << reason;
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // Resolved here because /proc/self/exe, if passed on as it stands, would name the shell or env
    // in the child.
    const auto program = std::filesystem::read_symlink("/proc/self/exe").string();
    // The shell brings loopback up inside the new namespace before the test program starts again there.
    const std::string script = ipProgram() + " link set lo up && exec env " + kInsideVariable + "=1 \"$0\" \"$@\"";
    // After -c and the script, sh takes the next argument as $0 and the rest as "$@", so the
    // program is $0 and the two gtest flags follow it. Colour is off because escape codes would
    // break up the summary text searched for below.
    const auto outcome =
        ChildProcess::run({kUnshare, "-Urnm", "/bin/sh", "-c", script, program, filter, "--gtest_color=no"});
    if (outcome.exitCode != 0) {
        ADD_FAILURE() << "the test failed inside its network namespace:\n" << outcome.output;
        return;
    }
    // gtest exits with 0 for a skipped test too, so only the output tells a skip from a pass.
    if (outcome.output.find("[  SKIPPED ] 1 test") != std::string::npos) {
        GTEST_SKIP() << "skipped inside its network namespace:\n" << outcome.output;
    }
    // Exit code 0 is no proof either: a filter that matches nothing can give it, with "0 tests" in
    // the summary.
    if (outcome.output.find("[  PASSED  ] 1 test") == std::string::npos) {
        ADD_FAILURE() << "the test did not run inside its network namespace:\n" << outcome.output;
    }
}

bool NetworkNamespace::replaceSystemFile(const std::string& path, const std::string& text) {
    // Outside a private mount namespace the bind would, for a privileged user, cover the machine's
    // real file.
    if (!inside()) {
        ADD_FAILURE() << "only a test inside its own namespace may replace " << path;
        return false;
    }
    char name[] = "/tmp/vyn-system-file-XXXXXX";
    // mkstemp writes the chosen name into the array, which the mount and the unlink then use.
    const int fd = ::mkstemp(name);
    if (fd < 0) {
        ADD_FAILURE() << "cannot make a file to show in place of " << path;
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // The mount namespace is the test's own: the bind ends with it, and the file may go at once.
    const bool mounted = written && ::mount(name, path.c_str(), nullptr, MS_BIND, nullptr) == 0;
    // Saved before unlink, which may overwrite errno.
    const int error = errno;
    ::unlink(name);
    if (!mounted) {
        ADD_FAILURE() << "cannot mount over " << path << ": " << std::strerror(error);
    }
    return mounted;
}

VethPair::VethPair(std::string name, std::string peer) : name_(std::move(name)), peer_(std::move(peer)) {
    NetworkNamespace::ip("link add " + name_ + " type veth peer name " + peer_);
    // No IPv6 link-local address of the kernel's own, whose arrival and duplicate-address check would change the
    // addresses at a moment of the kernel's choosing, in the middle of a test.
    NetworkNamespace::ip("link set " + name_ + " addrgenmode none");
    // Both ends get this mode before either goes up, since the kernel makes the link-local address
    // when a link comes up.
    NetworkNamespace::ip("link set " + peer_ + " addrgenmode none");
    setUp(true);
    NetworkNamespace::ip("link set " + peer_ + " up");
}

VethPair::~VethPair() {
    // Deleting one end removes its peer as well. Run without ip(), so a link that is already gone
    // adds no test failure.
    ChildProcess::run({ipProgram(), "link", "del", name_});
}

bool VethPair::addAddress(const std::string& cidr) const {
    return NetworkNamespace::ip("addr add " + cidr + " dev " + name_);
}

bool VethPair::removeAddress(const std::string& cidr) const {
    return NetworkNamespace::ip("addr del " + cidr + " dev " + name_);
}

// Acts on the first end only. By default the kernel drops a link's global IPv6 addresses when it
// goes down, so they may need adding again.
bool VethPair::setUp(bool up) const {
    return NetworkNamespace::ip("link set " + name_ + (up ? " up" : " down"));
}

}  // namespace vyn::test
