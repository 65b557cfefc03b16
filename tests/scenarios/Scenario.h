#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LoopbackEnterprise.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "vyn/edge/Credentials.h"
#include "vyn/edge/CredentialsManager.h"
#include "vyn/edge/NetworkSensingEvent.h"
#include "vyn/http/Response.h"
#include "vyn/netutils/NetworkEventCallback.h"
#include "vyn/platform/DnsSettings.h"
#include "vyn/platform/PlatformSettings.h"

namespace vyn::edge {
class GlobalEdgeState;
}

namespace vyn::scenario {

/// The host's credentials for the edge: a user name and password, or a sign-on token. Counts what the library
/// said of them.
class HostCredentials : public edge::CredentialsManager {
public:
    HostCredentials(std::string user, std::string password, std::string token = "");

    std::shared_ptr<edge::Credentials> getCredentials() override;
    void setVerifiedCredentials(std::shared_ptr<edge::Credentials> credentials) override;
    void setUnverifiedCredentials(std::shared_ptr<edge::Credentials> credentials) override;
    bool isInitialized() override { return true; }

    void setPassword(const std::string& password);

    std::atomic<int> verified{0};
    std::atomic<int> unverified{0};

private:
    std::mutex mutex_;
    std::string user_;      // guarded by mutex_
    std::string password_;  // guarded by mutex_
    std::string token_;     // guarded by mutex_
};

/// Records what the library tells the host: network event names, and network-sensing events.
class HostEars : public netutils::NetworkEventCallback, public edge::NetworkSensingObserver {
public:
    void onNetworkEvent(const std::string& eventName) override;
    void onNetworkSensingEvent(const edge::NetworkSensingEvent& event) override;

    std::size_t count(const std::string& eventName) const;
    std::vector<edge::NetworkSensingEvent> sensed() const;
    /// Drops what was heard so far.
    void forget();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;                 // guarded by mutex_
    std::vector<edge::NetworkSensingEvent> sensed_;  // guarded by mutex_
};

/// A host process inside the loopback enterprise: the library asks the enterprise's name server, trusts its root
/// and keeps its files in a directory of the test's own. Settings and the edge machinery are process-wide; each
/// scenario runs in a process of its own, and the fixture tears the machinery down for the next one.
class Scenario : public ::testing::Test {
protected:
    explicit Scenario(bool inside = false);
    ~Scenario() override;

    /// GlobalInit, the edge-state controller's init for the enterprise's domain, and `credentials` as the host's.
    std::shared_ptr<edge::GlobalEdgeState> startEdge(std::shared_ptr<HostCredentials> hostCredentials = nullptr);
    /// What a host does when the operating system reports an address change.
    void reportNetworkChange();
    /// The edge host that an answer came through ("" when it came straight from the internal service).
    static std::string edgeOf(const http::Response& response);

    test::LoopbackEnterprise enterprise;
    test::TempDir configDirectory{"vyn-scenario"};
    std::shared_ptr<HostCredentials> credentials;
    std::shared_ptr<HostEars> ears = std::make_shared<HostEars>();
    std::shared_ptr<edge::GlobalEdgeState> state;
};

}  // namespace vyn::scenario
