#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vyn/common/Cookie.h"
#include "vyn/edge/EdgeService.h"
#include "vyn/edge/OnPremService.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// What an edge server answers to a configuration request: which edge servers carry SIP, XMPP, HTTP and TURN
/// traffic, which on-premises services it resolved for the client, the SIP routes, and the session cookies.
///
/// A plain value without locks; a copy shares the encrypted cookie values with the original. A shared instance is
/// guarded by its owner.
class VYN_EXPORT EdgeConfig {
public:
    EdgeConfig() = default;

    /// Appends a cookie. The list keeps one "X-Auth" session cookie, the one that expires last (the newer one on
    /// a tie), always at its end; other cookies keep their order.
    void addCookie(const common::Cookie& cookie);
    /// Adds the service under its name; a service of that name already present stays as it is.
    void addOnPremService(const OnPremService& service);
    void addSipRoute(const std::string& route);

    std::vector<common::Cookie> getCookies() const { return cookies; }
    EdgeService getHttpEdgeService() const { return httpEdgeService; }
    EdgeService getSipEdgeService() const { return sipEdgeService; }
    EdgeService getXmppEdgeService() const { return xmppEdgeService; }
    EdgeService getTurnEdgeService() const { return turnEdgeService; }
    void setHttpEdgeService(const EdgeService& service) { httpEdgeService = service; }
    void setSipEdgeService(const EdgeService& service) { sipEdgeService = service; }
    void setXmppEdgeService(const EdgeService& service) { xmppEdgeService = service; }
    void setTurnEdgeService(const EdgeService& service) { turnEdgeService = service; }

    /// The service of that name, or a default one (no name, no locations, error OTHER_ERROR).
    OnPremService getOnPremService(const std::string& name) const;
    /// All services, in byte-wise order of their names.
    std::vector<OnPremService> getOnPremServices() const;
    std::vector<std::string> getSipRoutes() const { return sipRoutes; }

    /// The expiry of the "X-Auth" cookie as last set here, in seconds since 1970; kept to the signed 32-bit
    /// range of the cookie's own expiry.
    long getXAuthCookieExpiryTime() const { return xAuthCookieExpiryTime; }
    void setXAuthCookieExpiryTime(long expiryTime);

    /// Services, edge servers, SIP routes and cookies are equal, in order; the stored expiry is not compared.
    bool operator==(const EdgeConfig& other) const;

private:
    std::map<std::string, OnPremService> onPremServices;
    EdgeService httpEdgeService;
    EdgeService xmppEdgeService;
    EdgeService sipEdgeService;
    EdgeService turnEdgeService;
    std::vector<std::string> sipRoutes;
    std::vector<common::Cookie> cookies;
    std::int32_t xAuthCookieExpiryTime = 0;
};

}  // namespace vyn::edge
