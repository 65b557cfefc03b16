#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vyn::test {

class ChildProcess;

/// The records a Dnsmasq serves. Unknown names under ".test" get "no such domain"; names elsewhere are refused.
struct DnsZone {
    /// One A or AAAA record, chosen by the form of the address.
    struct Address {
        std::string name;
        std::string address;
        int ttl = 600;
    };
    /// One SRV record, kept for 60 s like aliases; an empty target is the "no service here" record whose target is ".".
    struct Service {
        std::string name;
        std::string target;
        unsigned port = 0;
        unsigned priority = 0;
        unsigned weight = 0;
    };
    struct Alias {
        std::string name;
        std::string target;
    };

    std::vector<Address> addresses;
    std::vector<Service> services;
    std::vector<Alias> aliases;
    /// Further domains, beside ".test", whose unknown names get "no such domain" rather than a refusal.
    std::vector<std::string> localDomains{};
};

/// A real dnsmasq on a loopback address of its own (never one of 127.0.0.0/16) and a free port, UDP and TCP,
/// serving only the zone it is given; the address and port stay the same for its whole life. It runs unprivileged,
/// reads no file of the machine's, and stops with its scope, or with the thread that started it when the test
/// process ends abruptly. Throws std::runtime_error when it cannot be started.
class Dnsmasq {
public:
    explicit Dnsmasq(DnsZone zone = {});
    ~Dnsmasq();
    Dnsmasq(const Dnsmasq&) = delete;
    Dnsmasq& operator=(const Dnsmasq&) = delete;

    const std::string& address() const { return address_; }
    unsigned short port() const { return port_; }

    /// Serves `zone` from now on, on the same port; returns once the new records are answered.
    void setZone(DnsZone zone);

    /// Stops answering, as a name server behind a lost link: queries wait unanswered until `thaw`.
    void freeze();
    void thaw();

private:
    bool start();
    void stop();
    std::string readLog() const;

    std::string address_;
    std::string directory_;
    unsigned short port_ = 0;
    DnsZone zone_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace vyn::test
