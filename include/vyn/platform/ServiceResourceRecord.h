#pragma once

#include <string>
#include <utility>

namespace vyn::dns {

/// One SRV record: where a service runs, and in which order its servers are to be tried. A plain value, safe to read
/// from any thread.
class ServiceResourceRecord {
public:
    ServiceResourceRecord(unsigned int priority, unsigned int weight, unsigned int port, std::string target,
                          int ttl = 0)
        : priority_(priority), weight_(weight), port_(port), target_(std::move(target)), ttl_(ttl) {}

    unsigned int getPriority() const { return priority_; }
    unsigned int getWeight() const { return weight_; }
    unsigned int getPort() const { return port_; }
    /// The server's host name, without a trailing dot.
    const std::string& getTarget() const { return target_; }
    int getTtl() const { return ttl_; }

    bool operator==(const ServiceResourceRecord&) const = default;

private:
    unsigned int priority_;
    unsigned int weight_;
    unsigned int port_;
    std::string target_;
    int ttl_;
};

}  // namespace vyn::dns
