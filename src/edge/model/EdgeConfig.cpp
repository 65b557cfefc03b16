#include "vyn/edge/EdgeConfig.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "edge/model/XAuthCookie.h"
#include "platform/logger/Log.h"

namespace vyn::edge {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

std::int32_t clampToInt32(long value) {
    return static_cast<std::int32_t>(
        std::clamp<long>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool sameLocation(const OnPremServiceLocation& a, const OnPremServiceLocation& b) {
    return a.address == b.address && a.port == b.port && a.priority == b.priority && a.weight == b.weight;
}

}  // namespace

EdgeServiceLocation::EdgeServiceLocation(std::string host, unsigned int tlsPort, unsigned int udpPort)
    : host(std::move(host)), tlsPort(tlsPort), udpPort(udpPort) {}

bool EdgeServiceLocation::operator==(const EdgeServiceLocation& other) const {
    return host == other.host && tlsPort == other.tlsPort && udpPort == other.udpPort;
}

bool EdgeService::operator!=(const EdgeService& other) const {
    return locations != other.locations;
}

bool OnPremService::operator!=(const OnPremService& other) const {
    return name != other.name || error != other.error ||
           !std::equal(locations.begin(), locations.end(), other.locations.begin(), other.locations.end(),
                       sameLocation);
}

common::Cookie getXAuthCookie(const std::vector<common::Cookie>& cookies) {
    common::Cookie found;
    for (const auto& cookie : cookies) {
        if (cookie.getName() == kXAuthCookieName) {
            found = cookie;
            VYN_LOG_DEBUG(kLogger) << "X-Auth Cookie found. Expiration : " << cookie.getExpirationDate()
                                   << " Domain: " << log::pii(cookie.getDomain());
        }
    }
    return found;
}

void EdgeConfig::addCookie(const common::Cookie& cookie) {
    if (cookie.getName() != kXAuthCookieName) {
        cookies.push_back(cookie);
        return;
    }
    common::Cookie newest = cookie;
    std::erase_if(cookies, [&newest](const common::Cookie& stored) {
        if (stored.getName() != kXAuthCookieName) {
            return false;
        }
        if (clampToInt32(stored.getExpirationDate()) > clampToInt32(newest.getExpirationDate())) {
            newest = stored;
        }
        return true;
    });
    VYN_LOG_DEBUG(kLogger) << "xAuth cookie in EdgeConfig has expiration date: " << newest.getExpirationDate();
    cookies.push_back(std::move(newest));
}

void EdgeConfig::addOnPremService(const OnPremService& service) {
    onPremServices.try_emplace(service.name, service);
}

void EdgeConfig::addSipRoute(const std::string& route) {
    sipRoutes.push_back(route);
}

OnPremService EdgeConfig::getOnPremService(const std::string& name) const {
    const auto found = onPremServices.find(name);
    return found != onPremServices.end() ? found->second : OnPremService{};
}

std::vector<OnPremService> EdgeConfig::getOnPremServices() const {
    std::vector<OnPremService> services;
    services.reserve(onPremServices.size());
    for (const auto& [name, service] : onPremServices) {
        services.push_back(service);
    }
    return services;
}

void EdgeConfig::setXAuthCookieExpiryTime(long expiryTime) {
    xAuthCookieExpiryTime = clampToInt32(expiryTime);
}

bool EdgeConfig::operator==(const EdgeConfig& other) const {
    if (onPremServices.size() != other.onPremServices.size()) {
        return false;
    }
    for (auto a = onPremServices.begin(), b = other.onPremServices.begin(); a != onPremServices.end(); ++a, ++b) {
        if (a->first != b->first || a->second != b->second) {
            return false;
        }
    }
    return !(httpEdgeService != other.httpEdgeService) && !(xmppEdgeService != other.xmppEdgeService) &&
           !(sipEdgeService != other.sipEdgeService) && !(turnEdgeService != other.turnEdgeService) &&
           sipRoutes == other.sipRoutes && cookies == other.cookies;
}

}  // namespace vyn::edge
