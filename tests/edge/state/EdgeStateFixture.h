#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "edge/state/GlobalEdgeStateImpl.h"
#include "edge/support/CachedFiles.h"
#include "edge/support/EdgeFakes.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "support/WaitUntil.h"
#include "support/clock/TestClock.h"
#include "vyn/edge/Credentials.h"
#include "vyn/edge/EdgeConfigHttpClient.h"
#include "vyn/edge/EdgeConfigRequestImpl.h"
#include "vyn/edge/EdgeServiceRecordData.h"
#include "vyn/edge/GetEdgeConfigurationListener.h"
#include "vyn/edge/GlobalEdgeStateObserver.h"
#include "vyn/edge/HttpClientResponse.h"

namespace vyn::edge::test {

inline std::string plain(const SecureString& secret) {
    SecureBuffer buffer;
    secret.decryptInto(buffer);
    return buffer.c_str();
}

inline std::int64_t nowSeconds() {
    return QIVCoreUtils::TimeUtils::getCurrentTimeInSeconds();
}

/// What one edge server answers.
struct EdgeServerScript {
    std::uint32_t status = 200;
    EdgeConfigHttpClient::Result transfer = EdgeConfigHttpClient::SUCCESS;
    std::string userName = "carol";  ///< the name (as sent) the server accepts with `password`
    std::string password = "secret";
    std::string token{};             ///< a token it accepts instead, when set
    std::int64_t cookieLife = 3600;  ///< seconds; 0 sets no session cookie
};

/// Stands in for the HTTP transport of configuration requests: edge1 and edge2.corp.localhost, which check the
/// credentials, answer with the configuration and an "X-Auth" session cookie, and renew it on a refresh. Records
/// every request. `duringRequest` runs inside the transfer, as the HTTP layer's own reads would.
class StandInEdgeServers : public EdgeConfigHttpClient {
public:
    struct Sent {
        std::string url;
        std::string userName;
        std::string password;
        std::string token;
        std::string cookie;  ///< the session cookie's value, when one was sent
    };

    Result execute(const HttpClientRequest& request, HttpClientResponse& response) override {
        EdgeServerScript script;
        std::function<void(const HttpClientRequest&)> during;
        {
            std::lock_guard lock(mutex_);
            sent_.push_back({request.url, request.userName, plain(request.password), plain(request.token),
                             request.xAuthCookie.getValue()});
            script = scripts_[hostOf(request.url)];
            during = duringRequest;
        }
        if (during) {
            during(request);
        }
        if (script.transfer != SUCCESS) {
            return script.transfer;
        }
        const bool byToken = !script.token.empty() && plain(request.token) == script.token;
        const bool byPassword = request.userName == script.userName && plain(request.password) == script.password;
        response.statusCode = (byToken || byPassword) ? script.status : 401;
        if (response.statusCode != 200) {
            return SUCCESS;
        }
        if (script.cookieLife > 0) {
            response.cookies.emplace_back("corp.localhost\tTRUE\t/\tTRUE\t" +
                                          std::to_string(nowSeconds() + script.cookieLife) + "\tX-Auth\tsession" +
                                          std::to_string(++cookies_));
        }
        response.body = kAnswer;
        return SUCCESS;
    }

    void script(const std::string& host, EdgeServerScript script) {
        std::lock_guard lock(mutex_);
        scripts_[host] = std::move(script);
    }
    void scriptBoth(const EdgeServerScript& script) {
        this->script("edge1.corp.localhost", script);
        this->script("edge2.corp.localhost", script);
    }
    std::vector<Sent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::size_t count() const { return sent().size(); }

    std::function<void(const HttpClientRequest&)> duringRequest;

    static constexpr const char* kAnswer =
        "<?xml version=\"1.0\"?><getEdgeConfigResponse><edgeConfig>"
        "<httpEdgeServer><server><address>edge1.corp.localhost</address><tlsPort>443</tlsPort></server>"
        "<server><address>edge2.corp.localhost</address><tlsPort>443</tlsPort></server></httpEdgeServer>"
        "</edgeConfig></getEdgeConfigResponse>";

private:
    static std::string hostOf(const std::string& url) {
        const auto start = url.find("://") + 3;
        return url.substr(start, url.find_first_of(":/", start) - start);
    }

    mutable std::mutex mutex_;
    std::map<std::string, EdgeServerScript> scripts_;
    std::vector<Sent> sent_;
    int cookies_ = 0;
};

/// The host's credentials, as it would keep them; what the state hands back is recorded, not taken.
class HostCredentials : public CredentialsManager {
public:
    std::shared_ptr<Credentials> getCredentials() override {
        std::lock_guard lock(mutex_);
        return std::make_shared<Credentials>(current_);
    }
    void setVerifiedCredentials(std::shared_ptr<Credentials> credentials) override {
        std::lock_guard lock(mutex_);
        verified_.push_back(credentials->userName);
    }
    void setUnverifiedCredentials(std::shared_ptr<Credentials> credentials) override {
        std::lock_guard lock(mutex_);
        unverified_.push_back(credentials->userName);
    }
    bool isInitialized() override { return true; }

    void set(const std::string& userName, const std::string& password, const std::string& token = "",
             std::int32_t tokenExpiry = 0) {
        std::lock_guard lock(mutex_);
        current_ = Credentials(userName, SecureString(password), SecureString(token));
        current_.tokenExpiryTime = tokenExpiry;
    }
    std::vector<std::string> verified() const {
        std::lock_guard lock(mutex_);
        return verified_;
    }
    std::vector<std::string> unverified() const {
        std::lock_guard lock(mutex_);
        return unverified_;
    }

private:
    mutable std::mutex mutex_;
    Credentials current_;
    std::vector<std::string> verified_;
    std::vector<std::string> unverified_;
};

class CountingObserver : public GlobalEdgeStateObserver {
public:
    void onEdgeConfigurationAvailable() override { ++available; }
    void onEdgeConfigurationFailed(GlobalEdgeState::GetEdgeConfigurationResult::Result result) override {
        lastFailure = result;
        ++failed;
    }
    std::atomic<int> available{0};
    std::atomic<int> failed{0};
    std::atomic<GlobalEdgeState::GetEdgeConfigurationResult::Result> lastFailure{
        GlobalEdgeState::GetEdgeConfigurationResult::SUCCESS};
};

class RecordingListener : public GetEdgeConfigurationListener {
public:
    void onGetEdgeConfigurationResult(std::uint32_t requestId,
                                      const GlobalEdgeState::GetEdgeConfigurationResult& result) override {
        lastId = requestId;
        lastResult = result.result;
        ++calls;
    }
    std::atomic<int> calls{0};
    std::atomic<std::uint32_t> lastId{0};
    std::atomic<GlobalEdgeState::GetEdgeConfigurationResult::Result> lastResult{
        GlobalEdgeState::GetEdgeConfigurationResult::INTERNAL_ERROR};
};

/// A global edge state for the domain "corp.localhost" over the stand-in servers, with a detection controller that
/// sees the edge and not the internal network and names edge1 and edge2 as its edge SRV records. The clock stands
/// still until a test moves it, and the cached files live in a directory of the test's own.
class EdgeStateTest : public ::testing::Test {
protected:
    using Result = GlobalEdgeState::GetEdgeConfigurationResult;

    EdgeStateTest() {
        using ::testing::Return;
        ON_CALL(*controller_, isEdgeAvailable()).WillByDefault(Return(true));
        ON_CALL(*controller_, isOnPremServerAvailable()).WillByDefault(Return(false));
        ON_CALL(*controller_, getEdgeServiceRecordData()).WillByDefault([] {
            return std::vector<EdgeServiceRecordData>{{"edge1.corp.localhost", 443, 10, 10},
                                                      {"edge2.corp.localhost", 443, 20, 10}};
        });
        credentials_->set("carol", "secret");
        state_ = build();
    }
    ~EdgeStateTest() override {
        servers_->duringRequest = nullptr;
        // Queued notifications own their state for a moment longer; every state owns the controller.
        state_.reset();
        EXPECT_TRUE(vyn::test::waitUntil([this] { return controller_.use_count() == 1; }));
        EdgeRefreshScheduler::setTokenRefreshTimeRate(0.5F);
    }

    std::shared_ptr<GlobalEdgeStateImpl> build() {
        auto state = GlobalEdgeStateImpl::build(std::make_shared<EdgeConfigRequestImpl>(servers_), controller_,
                                                "corp.localhost", false, false);
        state->setCredentialsManager(credentials_);
        state->registerObserver(observer_);
        return state;
    }

    /// Moves the clock and lets the timers that fell due queue their work.
    void advance(std::chrono::milliseconds by) {
        clock_.advance(by);
        clock_.settle();
    }
    /// Waits for `expected` requests, then checks that no more come than those.
    bool sentBecomes(std::size_t expected) {
        return vyn::test::waitUntil([&] { return servers_->count() >= expected; }) && servers_->count() == expected;
    }

    CachedFiles files_;
    TestClock clock_;
    std::shared_ptr<StandInEdgeServers> servers_ = std::make_shared<StandInEdgeServers>();
    std::shared_ptr<::testing::NiceMock<MockEdgeDetectionController>> controller_ =
        std::make_shared<::testing::NiceMock<MockEdgeDetectionController>>();
    std::shared_ptr<HostCredentials> credentials_ = std::make_shared<HostCredentials>();
    std::shared_ptr<CountingObserver> observer_ = std::make_shared<CountingObserver>();
    std::shared_ptr<GlobalEdgeStateImpl> state_;
};

}  // namespace vyn::edge::test
