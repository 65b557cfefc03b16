#pragma once

#include <string>

#include "vyn/common/Reactor.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// A failure at an edge server, or one that a failover overcame, as the network event reporter names it. Its text is
/// "label: <label> server: <server>".
class VYN_EXPORT EdgeInfrastructureEvent : public common::Reactor::Event {
public:
    EdgeInfrastructureEvent(const std::string& label, const std::string& server);
    ~EdgeInfrastructureEvent() override;
    std::string toString() const override;

    const std::string label;
    const std::string server;
};

class VYN_EXPORT EdgeOauthExpiredEvent : public EdgeInfrastructureEvent {
public:
    explicit EdgeOauthExpiredEvent(const std::string& server);
};

class VYN_EXPORT EdgeAuthenticationRequiredEvent : public EdgeInfrastructureEvent {
public:
    explicit EdgeAuthenticationRequiredEvent(const std::string& server);
};

/// `clusterFailed`: the request failed at its edge server; false when a failover to another server overcame it.
class VYN_EXPORT EdgeConnectionFailedEvent : public EdgeInfrastructureEvent {
public:
    EdgeConnectionFailedEvent(const std::string& server, bool clusterFailed);
    const bool clusterFailed;
};

class VYN_EXPORT EdgeUnresolvedHostEvent : public EdgeInfrastructureEvent {
public:
    EdgeUnresolvedHostEvent(const std::string& server, bool clusterFailed);
    const bool clusterFailed;
};

class VYN_EXPORT EdgeNextHopFailedEvent : public EdgeInfrastructureEvent {
public:
    explicit EdgeNextHopFailedEvent(const std::string& server);
};

class VYN_EXPORT EdgeInternalServerErrorEvent : public EdgeInfrastructureEvent {
public:
    explicit EdgeInternalServerErrorEvent(const std::string& server);
};

class VYN_EXPORT EdgeServiceUnavailableEvent : public EdgeInfrastructureEvent {
public:
    explicit EdgeServiceUnavailableEvent(const std::string& server);
};

}  // namespace vyn::edge
