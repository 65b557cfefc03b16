#pragma once

#include <string>
#include <utility>

namespace vyn::dns {

/// What an address record of an answer holds, IPv4 (ARecord) or IPv6 (AAAARecord) alike. A plain value, safe to
/// read from any thread.
class AddressRecord {
public:
    AddressRecord(std::string name, std::string address, int ttl)
        : name_(std::move(name)), address_(std::move(address)), ttl_(ttl) {}

    /// The owner of the record, without a trailing dot: the name asked for, or the end of its alias chain.
    const std::string& getName() const { return name_; }
    /// The address as text, in the family's standard form.
    const std::string& getAddress() const { return address_; }
    /// Seconds the record may be kept; 0 for the hosts file and the loopback names.
    int getTtl() const { return ttl_; }

private:
    std::string name_;
    std::string address_;
    int ttl_;
};

}  // namespace vyn::dns
