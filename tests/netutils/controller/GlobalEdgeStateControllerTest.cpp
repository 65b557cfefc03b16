#include "vyn/netutils/GlobalEdgeStateController.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "edge/support/CachedFiles.h"
#include "http/edge/EdgeStateAccess.h"
#include "support/DnsSandbox.h"
#include "support/Dnsmasq.h"
#include "support/LogCapture.h"
#include "support/ScriptedHttpServer.h"
#include "support/SilentNameServer.h"
#include "support/WaitUntil.h"
#include "vyn/edge/Credentials.h"
#include "vyn/edge/CredentialsManager.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/framework/Event.h"
#include "vyn/framework/SecureString.h"
#include "vyn/netutils/GlobalInit.h"

namespace vyn::netutils {
namespace {

using Controller = GlobalEdgeStateController;

constexpr char kTimedOut[] = "Wait DNS query resolution complete timed out.";

class GlobalEdgeStateControllerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GlobalInit(), 0); }
    void TearDown() override { Controller::resetForTesting(); }

    edge::test::CachedFiles files;
};

/// A name server that never answers: edge detection forms no opinion while init waits.
class SilentDnsTest : public GlobalEdgeStateControllerTest {
protected:
    vyn::test::SilentNameServer nameServer;
    vyn::test::DnsSandbox sandbox{nameServer.address(), nameServer.port()};
};

TEST_F(SilentDnsTest, BeforeInitNothingIsThereAndTheAccessorThrows) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_ERROR);
    EXPECT_FALSE(Controller::isInitialized());
    EXPECT_TRUE(Controller::isIpAddressChanged());
    try {
        Controller::getGlobalEdgeState();
        FAIL() << "no state before init";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(),
                     "Unable to access GlobalEdgeState instance. GlobalEdgeStateController not initialized. Call init "
                     "method before");
    }
    EXPECT_TRUE(log.contains("GlobalEdgeStateController not initialized"));
}

TEST_F(SilentDnsTest, ACallerDuringTheFirstInitGetsTheStateOnceInitHasFinished) {
    // The callers come once edge detection has sent its first query, so init has surely begun: a caller that came
    // before would give up after its second however slowly the machine runs init. Init then waits two more
    // seconds for an answer, longer than that second.
    std::shared_ptr<edge::GlobalEdgeState> seen;
    bool initialised = false;
    bool httpAnswered = false;
    std::jthread callers([&] {
        if (!vyn::test::waitUntil([&] { return nameServer.queries() > 0; })) {
            return;
        }
        // The HTTP layer asks the same way.
        std::jthread request([&] {
            try {
                http::EdgeStateAccess::get().isEdgeConnectivityAvailable();
                httpAnswered = true;
            } catch (const std::logic_error&) {
            }
        });
        try {
            seen = Controller::getGlobalEdgeState();
            initialised = Controller::isInitialized();
        } catch (const std::logic_error&) {
        }
    });
    Controller::init("corp.test", "edge.test", true, false);
    callers.join();
    EXPECT_TRUE(initialised);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen, Controller::getGlobalEdgeState());
    EXPECT_TRUE(httpAnswered);
}

TEST_F(SilentDnsTest, WithoutAnAnswerInitGivesUpAfterItsWait) {
    for (const bool shortDnsWait : {true, false}) {
        vyn::test::LogCapture log(VYN_LOG_LEVEL_WARNING);
        Controller::init("corp.test", "edge.test", shortDnsWait, false);
        ASSERT_TRUE(Controller::isInitialized());
        const auto state = Controller::getGlobalEdgeState();
        EXPECT_FALSE(state->isInternalConnectivityAvailable()) << shortDnsWait;
        EXPECT_FALSE(state->isEdgeConnectivityAvailable()) << shortDnsWait;
        EXPECT_EQ(log.contains(kTimedOut), !shortDnsWait) << log.text();
        Controller::resetForTesting();
    }
}

TEST_F(SilentDnsTest, ALaterInitOnlyHandsOnTheDomains) {
    Controller::init("corp.test", "edge.test", true, false);
    const auto state = Controller::getGlobalEdgeState();
    vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
    Controller::init("corp2.test", "edge2.test", true, false);
    EXPECT_TRUE(log.contains("GlobalEdgeStateController already initialized, updating"));
    EXPECT_EQ(Controller::getGlobalEdgeState(), state);
    EXPECT_EQ(state->getEdgeDomain(), "edge2.test");
}

TEST_F(SilentDnsTest, ResetHoldsTheSameStateUntilTheNextInit) {
    Controller::init("corp.test", "edge.test", true, true);
    const auto state = Controller::getGlobalEdgeState();
    EXPECT_TRUE(state->isEdgeConnectivityAvailable()) << "edge-only mode counts the edge as visible";

    Controller::reset();
    EXPECT_TRUE(Controller::isInitialized());
    EXPECT_EQ(Controller::getGlobalEdgeState(), state);
    EXPECT_FALSE(state->isEdgeConnectivityAvailable()) << "on hold";

    Controller::init("corp.test", "edge.test", true, true);
    EXPECT_EQ(Controller::getGlobalEdgeState(), state);
    EXPECT_TRUE(state->isEdgeConnectivityAvailable());
}

TEST_F(SilentDnsTest, ResetForTestingTearsDownAndTheNextInitBuildsAnew) {
    Controller::init("corp.test", "edge.test", true, false);
    const auto first = Controller::getGlobalEdgeState();
    Controller::resetForTesting();
    EXPECT_FALSE(Controller::isInitialized());
    EXPECT_THROW(Controller::getGlobalEdgeState(), std::logic_error);

    Controller::init("corp.test", "edge.test", true, false);
    EXPECT_NE(Controller::getGlobalEdgeState(), first);
}

/// A host's credentials manager that, asked while a fetch holds the edge configuration, waits until the host has
/// begun a reset and then asks the controller for the state, as a host may.
class ReentrantCredentials : public edge::CredentialsManager {
public:
    std::shared_ptr<edge::Credentials> getCredentials() override {
        if (++calls_ == 2) {
            insideFetch.set();
            resetBegun.waitFor(20000);
            seen = Controller::getGlobalEdgeState().get();
        }
        return std::make_shared<edge::Credentials>("alice", SecureString("secret"), SecureString());
    }
    void setVerifiedCredentials(std::shared_ptr<edge::Credentials>) override {}
    void setUnverifiedCredentials(std::shared_ptr<edge::Credentials>) override {}
    bool isInitialized() override { return true; }

    Event insideFetch{false};
    Event resetBegun{false};
    // Not an owner: the state holds this manager.
    std::atomic<const edge::GlobalEdgeState*> seen{nullptr};

private:
    std::atomic<int> calls_{0};
};

TEST_F(GlobalEdgeStateControllerTest, AResetWaitingForAFetchLetsTheFetchReachTheState) {
    vyn::test::ScriptedHttpServer edgeServer;
    vyn::test::DnsZone zone;
    zone.services.push_back(
        {"_movra-edge._tls.edge.test", "edge1.edge.test", static_cast<unsigned>(edgeServer.port())});
    zone.addresses.push_back({"edge1.edge.test", "127.0.0.1"});
    vyn::test::Dnsmasq nameServer(zone);
    vyn::test::DnsSandbox sandbox{nameServer.address(), nameServer.port()};
    Controller::init("corp.test", "edge.test", true, false);
    const auto state = Controller::getGlobalEdgeState();
    ASSERT_TRUE(vyn::test::waitUntil([&] { return state->isEdgeConnectivityAvailable(); }));
    auto credentials = std::make_shared<ReentrantCredentials>();
    state->setCredentialsManager(credentials);

    std::atomic<bool> fetched{false};
    // Joined also when an assertion below fails: its wait inside the fetch ends by itself.
    std::jthread fetch([&] {
        state->getEdgeConfiguration(false);
        fetched = true;
    });
    ASSERT_TRUE(credentials->insideFetch.waitFor(20000));
    std::atomic<bool> resetDone{false};
    std::thread reset([&] {
        credentials->resetBegun.set();
        Controller::reset();
        resetDone = true;
    });
    const bool ended = vyn::test::waitUntil([&] { return fetched && resetDone; });
    fetch.join();
    reset.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(credentials->seen.load(), state.get());
}

TEST_F(GlobalEdgeStateControllerTest, AQuickAnswerEndsTheWaitWithoutATimeOut) {
    vyn::test::Dnsmasq nameServer;
    vyn::test::DnsSandbox sandbox{nameServer.address(), nameServer.port()};
    vyn::test::LogCapture log(VYN_LOG_LEVEL_WARNING);
    Controller::init("corp.test", "edge.test", false, false);
    EXPECT_FALSE(log.contains(kTimedOut)) << log.text();
}

TEST_F(GlobalEdgeStateControllerTest, ClearCacheEmptiesTheCachedEdgeFilesWithoutInit) {
    for (const char* name : {"edge-config.dat", "edge-cookie.dat", "edge-server-info.dat"}) {
        files.write(name, "<cached/>");
    }
    Controller::clearCache();
    for (const char* name : {"edge-config.dat", "edge-cookie.dat", "edge-server-info.dat"}) {
        EXPECT_EQ(files.read(name).value_or(""), "") << name;
    }
}

}  // namespace
}  // namespace vyn::netutils
