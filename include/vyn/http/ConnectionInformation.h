#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "vyn/common/PolicyDriven.h"
#include "vyn/framework/Export.h"
#include "vyn/ip/IpAddress.h"
#include "vyn/ip/IpFamilyPreferencePolicy.h"

namespace vyn::ip {

/// What one connection probe found.
class VYN_EXPORT ConnectionInformationResult {
public:
    enum Result : std::int32_t {
        Success = 0,
        /// The time-out, port or host was refused before anything was tried.
        ErrorInvalidParameter = 1,
        /// The name did not resolve, or no connection could be made in time.
        ErrorCouldNotConnect = 2,
        ErrorInternal = 3,
    };

    ConnectionInformationResult(Result result, IpAddress localAddress, IpAddress destinationAddress)
        : result(result), localAddress(std::move(localAddress)), destinationAddress(std::move(destinationAddress)) {}

    Result result;
    IpAddress localAddress;
    IpAddress destinationAddress;
};

/// The name, or the bare number for a value without one.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, ConnectionInformationResult::Result result);
/// "Result Success, localAddress 10.0.0.2, destinationAddress 10.0.0.1".
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const ConnectionInformationResult& result);

/// Can a TCP connection to a host and port be opened now, and between which addresses? A probe opens the
/// connection and closes it again, sending nothing. It always connects directly, never through a proxy, so that a
/// reachable proxy cannot make a dead host look alive. Its IP-family policy chooses IPv4, IPv6 or either.
///
/// Safe on any thread; each probe blocks its caller for at most about the time-out, name resolution included.
class VYN_EXPORT ConnectionInformation : public common::PolicyDriven {
public:
    /// A probe that follows the default policies for as long as it lives.
    static std::shared_ptr<ConnectionInformation> buildConnectionInformation();
    /// A probe with the defaults of now and `policy` in place of the default of its nature.
    static std::shared_ptr<ConnectionInformation> buildConnectionInformationWithStaticPolicy(
        std::shared_ptr<common::Policy> policy);

    ~ConnectionInformation() override;

    /// `timeoutSeconds` bounds the connect and the whole probe; 0 leaves libcurl's own connect limit.
    /// `thruProxy` only decides what the log says: the probe never goes through a proxy. IPV4_ONLY and
    /// IPV6_ONLY force the family; any other value leaves it to the probe's IP-family policy.
    ConnectionInformationResult getConnectionInformationForHost(
        const std::string& host, unsigned long port, unsigned long timeoutSeconds, bool thruProxy,
        IpFamilyPreferencePolicy::PolicyValue::Value family) const;

private:
    explicit ConnectionInformation(bool followsDefaultPolicies);
};

}  // namespace vyn::ip
