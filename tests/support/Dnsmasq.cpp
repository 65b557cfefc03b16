#include "support/Dnsmasq.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/ChildProcess.h"
#include "support/WaitUntil.h"

namespace vyn::test {

namespace {

constexpr int kStartAttempts = 5;
constexpr auto kStartDeadline = std::chrono::seconds(20);

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

/// An address of its own in 127.0.0.0/8, outside 127.0.0.0/16, where tests name addresses on which nothing listens.
/// dnsmasq binds its sockets with SO_REUSEADDR, so two of them bind one UDP port on one address, and the later one
/// takes every query; and while a name server takes a new zone, its port is nobody's. Were all on 127.0.0.1, another
/// test's name server could take that port in that moment and answer in place of this one. On addresses of their own
/// they never meet.
std::string ownLoopbackAddress() {
    static std::mutex mutex;
    static std::mt19937 random{std::random_device{}()};
    std::lock_guard lock(mutex);
    const auto byte = [](unsigned low, unsigned high) {
        return std::uniform_int_distribution<unsigned>(low, high)(random);
    };
    return "127." + std::to_string(byte(1, 254)) + "." + std::to_string(byte(0, 255)) + "." +
           std::to_string(byte(1, 254));
}

sockaddr_in loopback(const std::string& host, unsigned short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
}

bool canBind(int type, const std::string& host, unsigned short port) {
    Fd fd(socket(AF_INET, type | SOCK_CLOEXEC, 0));
    auto address = loopback(host, port);
    return fd.get() >= 0 && bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

/// A port that is free on `host` for both UDP and TCP right now. Another process may still take it before dnsmasq
/// binds it, which the caller notices and answers with another port.
unsigned short freePort(const std::string& host) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        Fd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        auto address = loopback(host, 0);
        socklen_t length = sizeof address;
        if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            continue;
        }
        const unsigned short port = ntohs(address.sin_port);
        if (canBind(SOCK_STREAM, host, port)) {
            return port;
        }
    }
    throw std::runtime_error("no free port on " + host + " for dnsmasq");
}

std::string findDnsmasq() {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin";
    for (std::size_t start = 0; start <= path.size();) {
        const auto end = std::min(path.find(':', start), path.size());
        auto candidate = path.substr(start, end - start) + "/dnsmasq";
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    throw std::runtime_error("dnsmasq is not installed (Debian: dnsmasq-base)");
}

/// A query for "ready.test" A, which any running dnsmasq of ours answers (with "no such domain").
bool answersQueries(const std::string& host, unsigned short port, std::chrono::milliseconds wait) {
    static const unsigned char kQuery[] = {0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 5,    'r',  'e',  'a',  'd',  'y',  4,    't',
                                           'e',  's',  't',  0,    0x00, 0x01, 0x00, 0x01};
    Fd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    auto address = loopback(host, port);
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        send(fd.get(), kQuery, sizeof kQuery, 0) != static_cast<ssize_t>(sizeof kQuery)) {
        return false;
    }
    pollfd pfd{fd.get(), POLLIN, 0};
    unsigned char reply[512];
    // Until dnsmasq binds the port, the probe's own ephemeral port may be that very port, and the probe then reads
    // its own query back: only a response (QR bit set) counts.
    return poll(&pfd, 1, static_cast<int>(wait.count())) == 1 && recv(fd.get(), reply, sizeof reply, 0) >= 12 &&
           reply[0] == 0x12 && reply[1] == 0x34 && (reply[2] & 0x80) != 0;
}

std::vector<std::string> arguments(const std::string& program, const std::string& host, unsigned short port,
                                   const std::string& directory, const DnsZone& zone) {
    std::vector<std::string> args{program,
                                  "--keep-in-foreground",
                                  "--no-resolv",
                                  "--no-hosts",
                                  "--conf-file=/dev/null",
                                  "--pid-file=" + directory + "/dnsmasq.pid",
                                  "--log-facility=-",
                                  "--listen-address=" + host,
                                  "--bind-interfaces",
                                  "--port=" + std::to_string(port),
                                  "--local=/test/",
                                  "--local-ttl=60"};
    // Run as whoever we are, so that dnsmasq started by root does not switch to a user that may not exist.
    if (const passwd* user = getpwuid(geteuid())) {
        args.push_back(std::string("--user=") + user->pw_name);
    }
    if (getegid() == 0) {
        // Already in the group; and root of a user namespace may not set its groups, which naming it would do.
        args.emplace_back("--group=");
    } else if (const group* group = getgrgid(getegid())) {
        args.push_back(std::string("--group=") + group->gr_name);
    }
    for (const auto& record : zone.addresses) {
        args.push_back("--host-record=" + record.name + "," + record.address + "," + std::to_string(record.ttl));
    }
    for (const auto& service : zone.services) {
        std::string arg = "--srv-host=" + service.name;
        if (!service.target.empty()) {
            arg += "," + service.target + "," + std::to_string(service.port) + "," + std::to_string(service.priority) +
                   "," + std::to_string(service.weight);
        }
        args.push_back(std::move(arg));
    }
    for (const auto& domain : zone.localDomains) {
        args.push_back("--local=/" + domain + "/");
    }
    for (const auto& alias : zone.aliases) {
        args.push_back("--cname=" + alias.name + "," + alias.target);
    }
    return args;
}

std::string makeDirectory() {
    std::string base = std::filesystem::temp_directory_path() / "vyn-dnsmasq-XXXXXX";
    if (mkdtemp(base.data()) == nullptr) {
        throw std::runtime_error("cannot make a directory for dnsmasq");
    }
    return base;
}

}  // namespace

Dnsmasq::Dnsmasq(DnsZone zone) : directory_(makeDirectory()), zone_(std::move(zone)) {
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        address_ = ownLoopbackAddress();
        port_ = freePort(address_);
        if (start()) {
            return;
        }
    }
    const auto log = readLog();
    std::filesystem::remove_all(directory_);
    throw std::runtime_error("dnsmasq did not start: " + log);
}

Dnsmasq::~Dnsmasq() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void Dnsmasq::setZone(DnsZone zone) {
    stop();
    zone_ = std::move(zone);
    // Between the two runs the port is nobody's: on a busy machine another program's socket may hold it for a
    // while, and the new run then finds it taken. It is tried again until the port is free.
    if (!waitUntil([this] { return start(); }, kStartDeadline)) {
        throw std::runtime_error("dnsmasq did not start again on " + address_ + ":" + std::to_string(port_) + ": " +
                                 readLog());
    }
}

void Dnsmasq::freeze() {
    if (process_) {
        kill(process_->pid(), SIGSTOP);
    }
}

void Dnsmasq::thaw() {
    if (process_) {
        kill(process_->pid(), SIGCONT);
    }
}

std::string Dnsmasq::readLog() const {
    std::ifstream file(directory_ + "/dnsmasq.log");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool Dnsmasq::start() {
    process_ = std::make_unique<ChildProcess>(arguments(findDnsmasq(), address_, port_, directory_, zone_),
                                              directory_ + "/dnsmasq.log");
    const auto end = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < end) {
        if (!process_->running()) {
            process_.reset();  // most likely the port was taken meanwhile
            return false;
        }
        if (answersQueries(address_, port_, std::chrono::milliseconds(100))) {
            return true;
        }
    }
    stop();
    return false;
}

void Dnsmasq::stop() {
    process_.reset();
}

}  // namespace vyn::test
