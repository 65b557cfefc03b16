#include "edge/state/EdgeSession.h"

#include <algorithm>
#include <utility>

#include "edge/model/XAuthCookie.h"
#include "framework/util/Ascii.h"
#include "platform/logger/Log.h"
#include "vyn/edge/RecentlyUsedServers.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

bool refuse(const char* reason) {
    VYN_LOG_WARNING(kLogger) << reason;
    return false;
}

}  // namespace

void EdgeSession::store(std::shared_ptr<const EdgeConfig> config, const std::string& host, std::uint32_t port,
                        const std::string& userName, bool takeXAuthCookie) {
    std::set<std::string> services;
    for (const auto& service : config->getOnPremServices()) {
        services.insert(service.name);
    }
    common::Cookie cookie = getXAuthCookie(config->getCookies());
    ScopedLock lock(edgeConfigMutex_);
    edgeConfig_ = std::move(config);
    if (takeXAuthCookie) {
        xAuthCookie_ = std::move(cookie);
    }
    retrievedServices_ = std::move(services);
    configServerHost_ = host;
    configServerPort_ = port;
    configUserName_ = userName;
    edgeConfigAvailable_ = true;
}

void EdgeSession::markUnavailable() {
    ScopedLock lock(edgeConfigMutex_);
    edgeConfigAvailable_ = false;
    configServerHost_.clear();
    retrievedServices_.clear();
    refreshTimer_.end();
}

void EdgeSession::clear() {
    ScopedLock lock(edgeConfigMutex_);
    edgeConfigAvailable_ = false;
    edgeConfig_ = std::make_shared<const EdgeConfig>();
    xAuthCookie_ = common::Cookie();
    configServerHost_.clear();
    configServerPort_ = 0;
    retrievedServices_.clear();
    configUserName_.clear();
    refreshTimer_.end();
}

std::shared_ptr<const EdgeConfig> EdgeSession::config() const {
    ScopedLock lock(edgeConfigMutex_);
    return edgeConfig_;
}

bool EdgeSession::isEdgeConfigAvailable() const {
    ScopedLock lock(edgeConfigMutex_);
    return edgeConfigAvailable_;
}

bool EdgeSession::isEdgeConfigAvailable(bool includeCached, RecentlyUsedServers& store) const {
    ScopedLock lock(edgeConfigMutex_);
    if (edgeConfigAvailable_ || !includeCached) {
        return edgeConfigAvailable_;
    }
    EdgeConfig scratch;
    return store.getCachedEdgeConfig(scratch);
}

common::Cookie EdgeSession::xAuthCookie() const {
    ScopedLock lock(edgeConfigMutex_);
    return xAuthCookie_;
}

std::string EdgeSession::configServerHost() const {
    ScopedLock lock(edgeConfigMutex_);
    return configServerHost_;
}

std::uint32_t EdgeSession::configServerPort() const {
    ScopedLock lock(edgeConfigMutex_);
    return configServerPort_;
}

void EdgeSession::setRequestedServices(std::set<std::string> services) {
    ScopedLock lock(edgeConfigMutex_);
    requestedServices_ = std::move(services);
}

std::set<std::string> EdgeSession::requestedServices() const {
    ScopedLock lock(edgeConfigMutex_);
    return requestedServices_;
}

bool EdgeSession::availableConfigurationSatisfiesRequest(const std::set<std::string>& requested) const {
    ScopedLock lock(edgeConfigMutex_);
    if (std::includes(retrievedServices_.begin(), retrievedServices_.end(), requested.begin(), requested.end())) {
        return true;
    }
    VYN_LOG_INFO(kLogger) << "Retrieved services does not satisfy requested services.";
    return false;
}

void EdgeSession::initConfigForEdgeConfigRequest(EdgeConfig& out, bool refresh) const {
    if (!refresh) {
        out = EdgeConfig();
        return;
    }
    ScopedLock lock(edgeConfigMutex_);
    VYN_LOG_DEBUG(kLogger) << "Acquired lock (edgeConfigMutex_)";
    out = *edgeConfig_;
    VYN_LOG_DEBUG(kLogger) << "Released lock (edgeConfigMutex_)";
}

bool EdgeSession::isValidEdgeConfiguration(const std::set<std::string>& requested, const std::string& parsedUserName,
                                           const Validity& validity, RecentlyUsedServers& store) const {
    ScopedLock lock(edgeConfigMutex_);
    if (!edgeConfigAvailable_) {
        return refuse("Edge config is unavailable.");
    }
    if (!validity.hostIsCurrentEdgeServer) {
        return refuse("Host queried is not in available hosts.");
    }
    const auto refuseAndForget = [&store](const char* reason) {
        store.clearSuccessfulServers();
        return refuse(reason);
    };
    if (!validity.tokenSet() && validity.refreshTimerExpired()) {
        return refuseAndForget("Refresh timer expired.");
    }
    if (!availableConfigurationSatisfiesRequest(requested)) {
        return refuseAndForget("Edge config does not satisfy requests.");
    }
    if (!ascii::iequals(configUserName_, parsedUserName)) {
        VYN_LOG_WARNING(kLogger) << "Edge username, " << log::pii(ascii::toUpper(configUserName_))
                                 << ", does not match email address parsed username, "
                                 << log::pii(ascii::toUpper(parsedUserName));
        store.clearSuccessfulServers();
        return false;
    }
    VYN_LOG_INFO(kLogger) << "Valid Edge Configuration.";
    return true;
}

bool EdgeSession::abortRefresh() const {
    ScopedLock lock(edgeConfigMutex_);
    return abortRefresh_;
}

void EdgeSession::setAbortRefresh(bool abort) {
    ScopedLock lock(edgeConfigMutex_);
    abortRefresh_ = abort;
}

}  // namespace vyn::edge
