// Runs a host program against the loopback enterprise and plays the user who carries the laptop into the office.
//
//     vyn-demo-enterprise PROGRAM [ARGUMENT...]
//
// PROGRAM is started with ARGUMENTs followed by the enterprise's settings, each as "--name value": name-server,
// trust-file, config-dir, domain, user and url (the internal service's greeting); the password is in the
// environment, VYN_DEMO_PASSWORD, where other users cannot read it. Its output is passed on
// line by line. When it asks the user to press Enter, the enterprise switches from outside to inside and the
// Enter is sent. The exit status is the program's, unless the enterprise did not see what the program claims:
// a login, a request through the edge and one straight to the internal service.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/LoopbackEnterprise.h"
#include "support/TempDir.h"

namespace {

using vyn::test::Answer;
using vyn::test::LoopbackEnterprise;
using vyn::test::ReceivedRequest;

constexpr auto kDeadline = std::chrono::seconds(150);
constexpr const char* kPrompt = "press Enter";

struct Child {
    pid_t pid = -1;
    int input = -1;   // the program's standard input
    int output = -1;  // its standard output
};

/// Starts the program on pipes of its own. It is killed when this program ends, however that happens.
Child spawnProgram(const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipes for the program");
    }
    // Everything the child needs is prepared before fork: after it, only async-signal-safe calls are allowed.
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (child.pid < 0) {
        close(in[1]);
        close(out[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    child.input = in[1];
    child.output = out[0];
    return child;
}

/// Passes the program's lines on and answers its prompt; false when the deadline passed first.
bool followProgram(const Child& child, LoopbackEnterprise& enterprise) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    std::string pending;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd pfd{child.output, POLLIN, 0};
        if (poll(&pfd, 1, 200) <= 0) {
            continue;
        }
        const ssize_t count = read(child.output, buffer, sizeof buffer);
        if (count <= 0) {
            return true;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n')) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            std::cout << line << std::endl;
            if (line.find(kPrompt) != std::string::npos) {
                enterprise.goInside();
                std::cout << "    [the laptop is now on the office network]" << std::endl;
                if (write(child.input, "\n", 1) != 1) {
                    return true;
                }
            }
        }
    }
    return false;
}

int run(int argc, char** argv) {
    LoopbackEnterprise enterprise;
    enterprise.service().answer("GET", "/greeting", Answer{.body = "Hello from the internal network"});
    const vyn::test::TempDir configDir("vyn-demo-config");

    std::vector<std::string> args(argv + 1, argv + argc);
    const std::vector<std::string> settings = {
        "--name-server", enterprise.nameServerAddress() + ":" + std::to_string(enterprise.nameServerPort()),
        "--trust-file",  enterprise.trustFile(),
        "--config-dir",  configDir.path().string(),
        "--domain",      LoopbackEnterprise::kDomain,
        "--user",        LoopbackEnterprise::kUser,
        "--url",         enterprise.serviceUrl("/greeting")};
    args.insert(args.end(), settings.begin(), settings.end());
    setenv("VYN_DEMO_PASSWORD", LoopbackEnterprise::kPassword, 1);

    const Child child = spawnProgram(args);
    const bool ended = followProgram(child, enterprise);
    if (!ended) {
        std::cout << "The program did not finish in time." << std::endl;
        kill(child.pid, SIGKILL);
    }
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.input);
    close(child.output);

    std::size_t direct = 0;
    for (const ReceivedRequest& request : enterprise.service().requests()) {
        direct += request.header("Via") ? 0 : 1;
    }
    std::cout << "The enterprise saw " << enterprise.realm().logins() << " login(s), " << enterprise.realm().forwarded()
              << " request(s) through the edge and " << direct << " request(s) straight to the internal service."
              << std::endl;
    const bool seen = enterprise.realm().logins() >= 1 && enterprise.realm().forwarded() >= 1 && direct >= 1;
    if (!ended || !WIFEXITED(status)) {
        return 1;
    }
    return WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : (seen ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: vyn-demo-enterprise PROGRAM [ARGUMENT...]" << std::endl;
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "The loopback enterprise failed: " << error.what() << std::endl;
        return 1;
    }
}
