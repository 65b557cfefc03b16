#include "support/Tinyproxy.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "support/Loopback.h"
#include "support/WaitUntil.h"

namespace vyn::test {
namespace {

std::string configuration(int port, const Tinyproxy::Options& options) {
    std::string text = "Port " + std::to_string(port) +
                       "\n"
                       "Listen 127.0.0.1\n"
                       "Timeout 60\n"
                       "MaxClients 64\n"
                       "LogLevel Info\n"
                       "Allow 127.0.0.1\n"
                       "DisableViaHeader No\n";
    if (options.user) {
        text += "BasicAuth " + *options.user + " " + options.password.value_or("") + "\n";
    }
    return text;
}

bool accepts(int port) {
    try {
        connectLoopback(port);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Whether the socket listening on 127.0.0.1:`port` is one of process `pid`'s. Another program may take the port
// between its pick and tinyproxy's bind; a connection that it accepts must not pass for tinyproxy's.
bool listensAs(pid_t pid, int port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port));
    std::ifstream table("/proc/net/tcp");
    std::string inode;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout;
        fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (address == local && state == "0A") {
            break;
        }
        inode.clear();
    }
    if (inode.empty()) {
        return false;
    }
    const std::string socket = "socket:[" + inode + "]";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::filesystem::read_symlink(entry.path(), error).string() == socket) {
            return true;
        }
    }
    return false;
}

}  // namespace

Tinyproxy::Tinyproxy(const Options& options) : dir_("vyn-tinyproxy") {
    if (::access(kProgram, X_OK) != 0) {
        throw std::runtime_error(std::string(kProgram) + " is missing; scripts/test installs it (tinyproxy-bin)");
    }
    // tinyproxy cannot take port 0, so a free port is picked first; another program may take it meanwhile, in which
    // case tinyproxy exits and the next try takes another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        const auto config = dir_.write("tinyproxy.conf", configuration(port_, options));
        process_ = std::make_unique<ChildProcess>(std::vector<std::string>{kProgram, "-d", "-c", config.string()},
                                                  (dir_.path() / "tinyproxy.log").string());
        if (waitUntil([this] { return !process_->running() || accepts(port_); }) && process_->running() &&
            listensAs(process_->pid(), port_)) {
            return;
        }
        process_.reset();
    }
    throw std::runtime_error("tinyproxy did not start:\n" + log());
}

std::string Tinyproxy::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string Tinyproxy::log() const {
    return dir_.read("tinyproxy.log").value_or("");
}

}  // namespace vyn::test
