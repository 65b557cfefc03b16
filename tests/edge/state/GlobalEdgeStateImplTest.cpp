/*
 * Runs the whole global edge state against scripted edge servers, from login and failover to
 * refresh, resume, removal and stop. Most tests fetch a configuration, change the credentials, the
 * servers' scripts, the clock or the visibility, and then judge the state by the requests that
 * reached the servers, by its log and by what observers and listeners heard. Work on other threads
 * is waited for, and helpers hold a thread at a chosen point to bring about a particular overlap.
 * Session cookies are numbered in the order they are issued, which shows which session a request
 * belongs to.
 */
#include "edge/state/GlobalEdgeStateImpl.h"

#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "edge/infrastructure/EdgeInfrastructureEventControllerImpl.h"
#include "edge/model/GlobalEdgeStateSlot.h"
#include "edge/state/EdgeStateFixture.h"
#include "support/LogCapture.h"
#include "vyn/edge/EdgeUtils.h"

namespace vyn::edge::test {
namespace {

using namespace std::chrono_literals;
using vyn::test::waitUntil;

const std::set<std::string> kNoServices;
constexpr const char* kEdge1 = "edge1.corp.localhost";
constexpr const char* kEdge2 = "edge2.corp.localhost";
constexpr const char* kConfigUrl = "/Y29ycC5sb2NhbGhvc3Q/get_edge_config";
constexpr const char* kRefreshUrl = "/Y29ycC5sb2NhbGhvc3Q/get_edge_refresh";

/// `pathAndQuery` on the edge server `host`.
std::string edgeUrl(const char* host, const std::string& pathAndQuery) {
    return std::string("https://") + host + ":443" + pathAndQuery;
}

// A backward search that starts at position 0 can match only there, so this tests for a prefix. It
// needs no port or path.
bool sentTo(const std::string& url, const char* host) {
    return url.rfind(std::string("https://") + host, 0) == 0;
}

/// Lets a test hold a request inside its transfer until it says go.
class Gate {
public:
    // Announces its arrival before it waits, so that entered() tells the test when the request is
    // really inside. Once opened, the gate stays open and later callers pass straight through.
    void wait() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        // The limit keeps a test that never opens the gate from hanging for good. The caller then
        // goes on as if it had been opened.
        changed_.wait_for(lock, 60s, [this] { return open_; });
    }
    bool entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

/// A test's thread held at `gate`, which is opened and the thread joined however the test leaves: one destroyed
/// joinable would end the whole test program.
class GatedThread {
public:
    // The thread starts right here and may reach the gate at once. The gate is held by reference,
    // so it must be declared before this object and outlive it.
    GatedThread(Gate& gate, std::function<void()> run) : gate_(gate), thread_(std::move(run)) {}
    ~GatedThread() { join(); }
    GatedThread(const GatedThread&) = delete;
    GatedThread& operator=(const GatedThread&) = delete;

    void join() {
        // Opening comes first, because a thread still held at the gate could not finish and the
        // join would wait for it. A second call, such as the destructor's after an explicit join,
        // finds nothing left to join.
        gate_.open();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    Gate& gate_;
    std::thread thread_;
};

/// Whether the thread `tid` of this process is asleep, as one that waits for a lock is.
bool isAsleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The line reads like "12 (name) S 1 ...", and the name may itself contain spaces and
    // brackets. The last closing bracket is therefore the fixed point, with the state letter two
    // characters after it. If the file cannot be read the text is empty and the answer is false.
    const auto end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

/// Holds the first thread that logs a line containing `text` inside the log sink, at information level, until
/// release(); a thread that logs meanwhile waits for the sink.
class HeldAtLogLine {
public:
    explicit HeldAtLogLine(std::string text)
        : text_(std::move(text)), previousLevel_(VYN::vynlogger::LogController::GetInstance().getLevel()) {
        auto& logs = VYN::vynlogger::LogController::GetInstance();
        logs.setSink([this](const VYN::vynlogger::LogRecord& record) {
            // Lines without the text pass at once. The others wait here, on the thread that logs
            // them, until release(). After that the flag stays set and nothing is held any more.
            if (record.message.find(text_) == std::string_view::npos) {
                return;
            }
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            // There is no time limit here, so only release() ends the wait. The destructor calls
            // it for tests that leave early.
            changed_.wait(lock, [this] { return released_; });
        });
        logs.setLevel(VYN_LOG_LEVEL_INFO);
    }
    ~HeldAtLogLine() {
        // Comes first, since a thread held in the sink waits on members of this object and would
        // be left waiting on them while they are destroyed.
        release();
        auto& logs = VYN::vynlogger::LogController::GetInstance();
        logs.setSink({});
        logs.setLevel(previousLevel_);
    }
    HeldAtLogLine(const HeldAtLogLine&) = delete;
    HeldAtLogLine& operator=(const HeldAtLogLine&) = delete;

    bool waitUntilHeld() {
        // Returns false if no matching line was logged within 30 s, so a changed log text shows up
        // as a failed expectation and not as a hang.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    const std::string text_;
    const VYNLogLevel previousLevel_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

class GlobalEdgeStateImplTest : public EdgeStateTest {};

TEST_F(GlobalEdgeStateImplTest, AnEmailUserIsTriedByItsUserPartThenInFullAndEachUserLogsInOnce) {
    credentials_->set("carol@corp.localhost", "secret");
    // The servers accept only the full address. The attempt with "carol" is answered with 401, and
    // the second one, with the whole address, succeeds, which makes two requests for one login.
    servers_->scriptBoth({.userName = "carol@corp.localhost"});

    const auto first = state_->getEdgeConfiguration(std::set<std::string>{"_sip", "_xmpp"});
    ASSERT_EQ(first.result, Result::SUCCESS);
    ASSERT_TRUE(sentBecomes(2));
    const auto sent = servers_->sent();
    EXPECT_EQ(sent[0].userName, "carol");
    EXPECT_EQ(sent[1].userName, "carol@corp.localhost");
    const std::string defaultServiceUrl = edgeUrl(kEdge1, std::string(kConfigUrl) + "?service_name=_tarvo-zdv");
    for (const auto& request : sent) {
        EXPECT_EQ(request.url, defaultServiceUrl) << "nothing is held yet, so only the default service is asked for";
    }
    EXPECT_EQ(first.edgeConfig.getHttpEdgeService().locations.size(), 2u);
    EXPECT_TRUE(waitUntil([&] { return observer_->available == 1; }));
    // Only the form of the name that worked is reported back to the host, not the short one that
    // was refused.
    EXPECT_EQ(credentials_->verified(), std::vector<std::string>{"carol@corp.localhost"});

    const auto again = state_->getEdgeConfiguration(kNoServices);
    EXPECT_EQ(again.result, Result::SUCCESS);
    EXPECT_TRUE(again.edgeConfig == first.edgeConfig);
    EXPECT_EQ(servers_->count(), 2u) << "a held configuration is handed out without a request";

    // The held configuration would satisfy the empty request, but it belongs to another user, so a
    // new login is needed. One request is enough, because "dave" has no domain part to try
    // without.
    credentials_->set("dave", "secret");
    servers_->scriptBoth({.userName = "dave"});
    EXPECT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    ASSERT_TRUE(sentBecomes(3));
    EXPECT_EQ(servers_->sent()[2].userName, "dave");
    EXPECT_TRUE(waitUntil([&] { return observer_->available == 2; }));
}

TEST_F(GlobalEdgeStateImplTest, AnUnavailableServerIsPassedAndRemembered) {
    // The detection controller names edge1 first, so the first request meets the 503 and the
    // second goes to edge2.
    servers_->script(kEdge1, {.status = 503});
    ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    ASSERT_TRUE(sentBecomes(2));
    EXPECT_TRUE(sentTo(servers_->sent()[1].url, kEdge2));

    // Drops the configuration but not the memory of the failed server. The clock stands still, so
    // that memory cannot lapse, and the next fetch goes straight to edge2 with a single request.
    state_->removeEdgeConfig();
    vyn::test::LogCapture log(VYN_LOG_LEVEL_INFO);
    ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    ASSERT_TRUE(sentBecomes(3));
    EXPECT_TRUE(sentTo(servers_->sent()[2].url, kEdge2));
    EXPECT_TRUE(log.contains("skipping recently failed host : "));
}

TEST_F(GlobalEdgeStateImplTest, RefusedCredentialsEndTheAttemptAndAreNotSentAgain) {
    credentials_->set("carol", "wrong");
    EXPECT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::EDGE_AUTHENTICATION_FAILED);
    ASSERT_TRUE(sentBecomes(1)) << "the second server is not asked";
    EXPECT_EQ(credentials_->unverified(), std::vector<std::string>{"carol"});

    // The same credentials were refused before, so the same result comes back without a request.
    // Sending them again could only add failed logins at the server.
    EXPECT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::EDGE_AUTHENTICATION_FAILED);
    EXPECT_EQ(servers_->count(), 1u);
    EXPECT_TRUE(waitUntil([&] { return observer_->failed == 1; }));
    EXPECT_EQ(observer_->lastFailure, Result::EDGE_AUTHENTICATION_FAILED);

    // A different password for the same user is enough to lift the refusal, and the next attempt
    // is sent.
    credentials_->set("carol", "secret");
    EXPECT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    EXPECT_TRUE(sentBecomes(2));
    EXPECT_TRUE(waitUntil([&] { return observer_->available == 1; }));
    EXPECT_EQ(observer_->failed, 1) << "the refused second attempt sent nothing, so nobody heard of it";
}

TEST_F(GlobalEdgeStateImplTest, UnusableCredentialsSendNothing) {
    const auto now = static_cast<std::int32_t>(nowSeconds());
    // Missing credentials give CREDENTIALS_NOT_SET and are not reported back. A token with no
    // expiry, or with one equal to the current second, counts as a failed authentication and is
    // reported as unverified, although a password is present as well.
    const struct {
        const char* name;
        std::function<void(HostCredentials&)> set;
        Result::Result result;
        std::vector<std::string> unverified;
    } cases[] = {
        {"no user and no token", [](HostCredentials& c) { c.set("", "secret"); }, Result::CREDENTIALS_NOT_SET, {}},
        {"no password", [](HostCredentials& c) { c.set("carol", ""); }, Result::CREDENTIALS_NOT_SET, {}},
        {"a token without expiry",
         [](HostCredentials& c) { c.set("carol", "secret", "sso", 0); },
         Result::EDGE_AUTHENTICATION_FAILED,
         {"carol"}},
        {"an expired token",
         [now](HostCredentials& c) { c.set("carol", "secret", "sso", now); },
         Result::EDGE_AUTHENTICATION_FAILED,
         {"carol"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own host credentials, so the list of unverified names starts empty
        // and shows only what this case reported.
        auto credentials = std::make_shared<HostCredentials>();
        c.set(*credentials);
        state_->setCredentialsManager(credentials);
        EXPECT_EQ(state_->getEdgeConfiguration(kNoServices).result, c.result);
        EXPECT_EQ(credentials->unverified(), c.unverified);
    }
    state_->setCredentialsManager(nullptr);
    EXPECT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::CREDENTIALS_NOT_SET);
    EXPECT_EQ(servers_->count(), 0u);
}

TEST_F(GlobalEdgeStateImplTest, TheSessionIsRefreshedAtHalfItsCookiesLife) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_INFO);
    // Counts every timer set since the capture began. The login itself gives the first line, so
    // the first refresh is complete only when there are two.
    const auto timersArmed = [&] {
        int armed = 0;
        for (const auto& line : log.lines()) {
            armed += line.message.find("About to set the EdgeRefreshTimer") != std::string::npos ? 1 : 0;
        }
        return armed;
    };
    ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    // Taken while a refresh timer is armed. The number drops when that timer fires, and its return
    // to this value shows that the successor is in place.
    const auto alarmsWithARefreshTimer = clock_.alarmsArmed();
    // The cookie lives 3600 s and the rate is 0.5, so the refresh is due after 1800 s. The move
    // stops one second short to show that nothing comes early.
    advance(1799s);
    EXPECT_EQ(servers_->count(), 1u);
    advance(1s);
    ASSERT_TRUE(sentBecomes(2));
    const auto refresh = servers_->sent()[1];
    EXPECT_EQ(refresh.url, edgeUrl(kEdge1, std::string(kRefreshUrl) + "?service_name=_tarvo-zdv"));
    EXPECT_EQ(refresh.cookie, "session1");

    // The renewed cookie lives 3600 s again: the next refresh comes after half of that. The log line comes just
    // before the timer is armed, on the refresh's thread: the clock may move only once the alarm is there.
    ASSERT_TRUE(waitUntil([&] { return timersArmed() == 2 && clock_.alarmsArmed() == alarmsWithARefreshTimer; }));
    advance(1799s);
    EXPECT_EQ(servers_->count(), 2u);
    advance(1s);
    ASSERT_TRUE(sentBecomes(3));
    EXPECT_EQ(servers_->sent()[2].cookie, "session2");
}

TEST_F(GlobalEdgeStateImplTest, ARefreshWithinTheServersMemorySendsNothing) {
    // With a cookie life of 200 s the refresh falls due after 100 s, while the server's last
    // success is still remembered. The timer fires, but the refresh finds the configuration
    // already handled.
    servers_->scriptBoth({.cookieLife = 200});
    ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
    advance(100s);
    // Nothing is sent, so there is no request to wait for. The log line is the sign that the
    // refresh has run, and only then does the count below mean anything.
    ASSERT_TRUE(waitUntil([&] { return log.contains("EdgeConfig already handled"); })) << log.text();
    EXPECT_EQ(servers_->count(), 1u);
    EXPECT_TRUE(state_->isEdgeConfigAvailable(false));
}

TEST_F(GlobalEdgeStateImplTest, AResumeAfterTheFireTimeRefreshesTenSecondsLater) {
    // The login at time 0 set the fire time to 1800 s. After the 2000 s sleep that time has
    // passed, so the resume arms a timer 10 s ahead instead of refreshing at once.
    ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    clock_.moveWall(2000s);  // asleep: the wall clock moved, the timers did not
    state_->onPowerEvent(VYNSystemMonitor::PowerEventTypeEnum::PowerResumed);
    advance(9s);
    EXPECT_EQ(servers_->count(), 1u);
    advance(1s);
    ASSERT_TRUE(sentBecomes(2));
    EXPECT_NE(servers_->sent()[1].url.find(kRefreshUrl), std::string::npos);
}

// The refresh timer renews one session's cookie: once that session has ended, a resume from sleep must not arm it
// again.
TEST_F(GlobalEdgeStateImplTest, ASessionThatEndedTakesItsRefreshTimerAlongPastAResume) {
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"the configuration was removed", [this] { state_->removeEdgeConfig(); }},
        {"another user failed to log in",
         [this] {
             credentials_->set("dave", "wrong");
             EXPECT_NE(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
         }},
        {"a token login took over",
         [this] {
             // The token needs an expiry in the future, here one day ahead, or the login would be
             // refused before a request is sent.
             credentials_->set("", "", "sso-token", static_cast<std::int32_t>(nowSeconds() + 86400));
             servers_->scriptBoth({.token = "sso-token"});
             EXPECT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        servers_->scriptBoth({});
        credentials_->set("carol", "secret");
        // The new state replaces that of the previous case, so each case starts with a session of
        // its own. The check for exactly one alarm below also shows that no earlier timer is left.
        state_ = build();
        ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
        ASSERT_EQ(clock_.alarmsArmed(), 1u);
        c.end();
        // A resume replaces a timer that the state still knows. If the end of the session left it
        // behind, even killed, the alarm would be back here.
        state_->onPowerEvent(VYNSystemMonitor::PowerEventTypeEnum::PowerResumed);
        EXPECT_EQ(clock_.alarmsArmed(), 0u) << "a refresh armed for the session that ended";
    }
}

// A resume kills the timer and arms its successor; a session that ends in between, on another thread, must take
// the successor along, and leave nothing to wake for in the hour after.
TEST_F(GlobalEdgeStateImplTest, ASessionThatEndsDuringAResumeTakesTheTimerTheResumeArms) {
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"the configuration was removed", [this] { state_->removeEdgeConfig(); }},
        {"another user failed to log in",
         [this] {
             credentials_->set("dave", "wrong");
             EXPECT_NE(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        credentials_->set("carol", "secret");
        state_ = build();
        ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
        ASSERT_EQ(clock_.alarmsArmed(), 1u);
        {
            // The resume is held once it has killed the timer, before it arms the next; the session then ends on a
            // thread that is let run until it sleeps, whether on a lock or on the held log.
            HeldAtLogLine held("oldFireTime: ");
            std::thread resume([this] { state_->onPowerEvent(VYNSystemMonitor::PowerEventTypeEnum::PowerResumed); });
            EXPECT_TRUE(held.waitUntilHeld());
            // Stays 0 until the thread has started, so the wait below cannot mistake a thread that
            // has not begun for one that sleeps.
            std::atomic<pid_t> enderId{0};
            std::thread ender([&] {
                enderId = static_cast<pid_t>(::gettid());
                c.end();
            });
            // The resume is let go only once the other thread has come to rest. Without this wait
            // the resume might finish before the session's end begins, and the two would not
            // overlap.
            EXPECT_TRUE(waitUntil([&] { return enderId != 0 && isAsleep(enderId); }));
            held.release();
            resume.join();
            ender.join();
        }
        EXPECT_EQ(clock_.alarmsArmed(), 0u) << "a refresh armed for the session that ended";
        // Read after both threads are done, because the failed login of the second case sends
        // requests of its own.
        const std::size_t sent = servers_->count();
        // Sixty steps of 60 s make 3600 s, twice the 1800 s after which a leftover refresh would
        // be due. Each step gives timers that fell due a chance to queue their work.
        for (int step = 0; step < 60; ++step) {
            advance(60s);
        }
        EXPECT_EQ(servers_->count(), sent) << "an hour at rest";
    }
}

TEST_F(GlobalEdgeStateImplTest, ARefreshSendsOnlyFromOutsideAndAFailedOneDropsTheSession) {
    // With an internal server in sight, or with no edge in sight, nothing is sent and the
    // configuration stays. An expired cookie cannot be renewed, so a full configuration request
    // goes out instead of a refresh. When both servers answer 503, each is asked once and the
    // session is given up.
    const struct {
        const char* name;
        std::function<void(GlobalEdgeStateImpl&)> before;
        std::vector<std::string> paths;  ///< of the requests the refresh sends
        bool available;                  ///< the configuration afterwards
    } cases[] = {
        {"an internal server is visible",
         [](GlobalEdgeStateImpl& s) { s.onVisibilityChange(true, true, false); },
         {},
         true},
        {"the edge is not visible",
         [](GlobalEdgeStateImpl& s) { s.onVisibilityChange(false, false, false); },
         {},
         true},
        {"the cookie has expired", [this](GlobalEdgeStateImpl&) { clock_.moveWall(3600s); }, {kConfigUrl}, true},
        {"every server fails",
         [this](GlobalEdgeStateImpl&) {
             clock_.moveWall(200s);  // past the servers' memory, within the cookie's life
             servers_->scriptBoth({.status = 503});
         },
         {kRefreshUrl, kRefreshUrl},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        servers_->scriptBoth({});
        auto state = build();
        ASSERT_EQ(state->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
        // Taken after the login, so that the paths collected below are those of the refresh alone.
        const std::size_t before = servers_->count();
        c.before(*state);
        state->refreshEdgeConfiguration();
        const auto sent = servers_->sent();
        std::vector<std::string> paths;
        for (std::size_t i = before; i < sent.size(); ++i) {
            const auto& url = sent[i].url;
            const auto path = url.find('/', url.find("://") + 3);
            paths.push_back(url.substr(path, url.find('?') - path));
        }
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(state->isEdgeConfigAvailable(false), c.available);
    }
}

TEST_F(GlobalEdgeStateImplTest, ARemovalWithoutATimerDropsWhatTheNextRefreshFetches) {
    credentials_->set("", "", "sso-token", static_cast<std::int32_t>(nowSeconds() + 86400));
    servers_->scriptBoth({.token = "sso-token"});
    ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    // There is no timer to kill, so the removal leaves a mark for the next refresh instead. That
    // refresh still sends its request, but its result is thrown away.
    state_->removeEdgeConfig();  // a token login armed no timer

    // Moves past the time for which the server's success is remembered. Within it the refresh
    // would send nothing and the mark would not be put to the test.
    clock_.moveWall(200s);
    state_->refreshEdgeConfiguration();
    ASSERT_TRUE(sentBecomes(2));
    EXPECT_FALSE(state_->isEdgeConfigAvailable(false)) << "the refresh dropped what it fetched";

    clock_.moveWall(200s);
    state_->refreshEdgeConfiguration();
    ASSERT_TRUE(sentBecomes(3));
    EXPECT_TRUE(state_->isEdgeConfigAvailable(false)) << "the flag held for one refresh only";
}

TEST_F(GlobalEdgeStateImplTest, ANewOrderOfTheEdgeRecordsClearsTheCachedConfigurationAfterAShortDnsWait) {
    // The cache is cleared only when a short DNS wait and a changed order come together. Being on
    // hold does not prevent the clearing, but it does keep the state from taking over the reported
    // visibility.
    const struct {
        const char* name;
        bool shortDnsWait;
        bool orderChanged;
        bool onHold;
        bool cleared;
    } cases[] = {
        {"a new order after a short wait", true, true, false, true},
        {"the same order", true, false, false, false},
        {"a new order after a full wait", false, true, false, false},
        {"a new order while on hold", true, true, true, true},
    };
    EdgeConfig cached;
    cached.addCookie(common::Cookie("corp.localhost\tFALSE\t/\tTRUE\t2000000000\tX-Auth\tsession"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = GlobalEdgeStateImpl::build(std::make_shared<EdgeConfigRequestImpl>(servers_), controller_,
                                                "corp.localhost", c.shortDnsWait, false);
        state->setCachedEdgeConfig(cached);
        if (c.onHold) {
            // Puts the state on hold before the change is reported. The cached configuration set
            // just above survives this, or the hold case would prove nothing.
            state->stop();
        }
        state->onVisibilityChange(true, true, c.orderChanged);
        EXPECT_EQ(state->isEdgeConfigAvailable(true), !c.cleared);
        EXPECT_EQ(state->isInternalConnectivityAvailable(), !c.onHold) << "an active state takes what it is told";
    }
}

TEST_F(GlobalEdgeStateImplTest, AnExpiredCachedConfigurationServesOnlyALoginWithoutPassword) {
    const auto now = static_cast<std::int32_t>(nowSeconds());
    // A live cache is served to anyone who asks for it, an expired one only to the token login. An
    // expiry equal to now already counts as expired.
    const struct {
        const char* name;
        bool useCached;
        std::int32_t cookieExpiry;
        bool token;
        bool fromFile;
    } cases[] = {
        {"a live cache", true, now + 600, false, true},
        {"an expired cache and a password", true, now, false, false},
        {"an expired cache and a token", true, now, true, true},
        {"the cache not asked for", false, now + 600, false, false},
    };
    servers_->scriptBoth({.token = "sso-token"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.token) {
            // These credentials stay for the case after this one, which therefore logs in by token
            // too. The servers accept either kind.
            credentials_->set("", "", "sso-token", now + 86400);
        }
        auto state = build();
        EdgeConfig cached;
        cached.addCookie(
            common::Cookie("corp.localhost\tFALSE\t/\tTRUE\t" + std::to_string(c.cookieExpiry) + "\tX-Auth\tcached"));
        state->setCachedEdgeConfig(cached);
        const std::size_t before = servers_->count();

        const auto answer = state->getEdgeConfiguration(c.useCached);
        EXPECT_EQ(answer.result, Result::SUCCESS);
        // The cached configuration carries a cookie with the value "cached" and no servers, so it
        // cannot equal one that a server has sent.
        EXPECT_EQ(answer.edgeConfig == cached, c.fromFile);
        EXPECT_TRUE(sentBecomes(before + 1)) << "the servers are asked either way, at once or in the background";
    }
}

TEST_F(GlobalEdgeStateImplTest, ATokenLoginArmsNoTimerAndIsServedFromTheCachedFileWhenTheServerIsDown) {
    credentials_->set("", "", "sso-token", static_cast<std::int32_t>(nowSeconds() + 86400));
    servers_->scriptBoth({.token = "sso-token"});
    const auto fetched = state_->getEdgeConfiguration(kNoServices);
    ASSERT_EQ(fetched.result, Result::SUCCESS);
    // Goes well past 1800 s, where a password session with this cookie would have been refreshed.
    advance(4000s);
    EXPECT_EQ(servers_->count(), 1u) << "no refresh for a token";

    servers_->scriptBoth({.transfer = EdgeConfigHttpClient::CONNECTION_FAILED});
    // A second state starts with no session of its own and has only the file that the first one
    // left. The servers are down by now, so a successful answer can come from nowhere else.
    auto restarted = build();
    const auto cached = restarted->getEdgeConfiguration(true);
    EXPECT_EQ(cached.result, Result::SUCCESS);
    EXPECT_EQ(cached.edgeConfig.getHttpEdgeService().locations, fetched.edgeConfig.getHttpEdgeService().locations);
    EXPECT_TRUE(waitUntil([&] { return observer_->failed == 1; })) << "the background fetch meets the dead servers";
    // One request from the first login, and one to each of the two dead servers from the
    // background fetch.
    EXPECT_EQ(servers_->count(), 3u);
}

TEST_F(GlobalEdgeStateImplTest, RequestsAreRewrittenForEachEdgeServerWithTheirCookies) {
    ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    // The URL helper works on the state found in this slot and not on one passed to it, so the
    // state has to be published before the first rewrite.
    GlobalEdgeStateSlot::publish(state_);
    const std::string base = "/Y29ycC5sb2NhbGhvc3QvaHR0cHMvYXBwLmNvcnAuaW50ZXJuYWwvODQ0Mw";
    const std::string url = "https://app.corp.internal:8443/a?b=1";

    auto& utils = *EdgeUtils::getInstance();
    const auto transformed = utils.transformHttpUrl(url);
    ASSERT_EQ(transformed.result, EdgeUtils::TransformHttpUrlResult::SUCCESS);
    // There is one URL for each server of the configuration, in its order. The host is replaced by
    // the edge server, the base path goes in front, and the original path and query follow
    // unchanged.
    EXPECT_EQ(transformed.failoverUrls,
              (std::deque<std::string>{edgeUrl(kEdge1, base + "/a?b=1"), edgeUrl(kEdge2, base + "/a?b=1")}));
    auto cookies = utils.transformHttpCookies({common::Cookie("app.corp.internal\tFALSE\t/p\tTRUE\t0\tname\tv")}, url,
                                              transformed);
    ASSERT_EQ(cookies.size(), 2u);
    // Each failover URL gets its own copy of the cookie. The domain becomes that edge server and
    // the path "/p" is put behind the base path, while flags, expiry, name and value stay the
    // same.
    EXPECT_EQ(cookies[0].getRawFormat(), std::string(kEdge1) + "\tFALSE\t" + base + "/p\tTRUE\t0\tname\tv");
    EXPECT_EQ(cookies[1].getRawFormat(), std::string(kEdge2) + "\tFALSE\t" + base + "/p\tTRUE\t0\tname\tv");
    EXPECT_EQ(utils.getHttpCookies().cookies.at(0).getName(), "X-Auth");
    // Both rewritten cookies are taken out of the vector in place, and the result is 0 even though
    // two were removed.
    EXPECT_EQ(utils.removeTransformedCookies(cookies, url), 0u);
    EXPECT_TRUE(cookies.empty());
    EXPECT_EQ(servers_->count(), 1u) << "the held configuration served every rewrite";
    // Emptied before the teardown, which waits until the fixture is the controller's only owner.
    GlobalEdgeStateSlot::publish(nullptr);
}

TEST_F(GlobalEdgeStateImplTest, EdgeFailuresRefetchOnceAndTheSessionEndsWithOneRequest) {
    ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
    auto events = std::make_shared<EdgeInfrastructureEventControllerImpl>(state_);
    events->start();

    events->enqueue(events->createEdgeConnectionFailedEvent(kEdge1, true));
    // The first request went to edge1. The reported failure makes the refetch pass it over, so the
    // second one goes to edge2 and brings the cookie "session2".
    ASSERT_TRUE(sentBecomes(2)) << "the cached configuration answers, and the refetch asks the next server";
    EXPECT_TRUE(sentTo(servers_->sent()[1].url, kEdge2));
    events->enqueue(events->createEdgeConnectionFailedEvent(kEdge2, true));
    // A second failure must not lead to another fetch. With no request to wait for, the log line
    // shows that the event has been dealt with.
    ASSERT_TRUE(waitUntil([&] { return log.contains("ignoring this request"); })) << log.text();
    events->stop();
    ASSERT_TRUE(waitUntil([&] { return state_->isEdgeConfigAvailable(false); }));
    EXPECT_EQ(servers_->count(), 2u);

    EXPECT_EQ(state_->terminateEdgeSession().result, GlobalEdgeState::TerminateEdgeSessionResult::SUCCESS);
    ASSERT_TRUE(sentBecomes(3));
    const auto end = servers_->sent()[2];
    // The session is ended at the server that issued it, by a refresh request with a lifetime of 0
    // that carries the current cookie. The second call finds no configuration and sends nothing.
    EXPECT_EQ(end.url, edgeUrl(kEdge2, std::string(kRefreshUrl) + "?ttl=0"));
    EXPECT_EQ(end.cookie, "session2");
    EXPECT_EQ(state_->terminateEdgeSession().result,
              GlobalEdgeState::TerminateEdgeSessionResult::NO_EDGE_CONFIGURATION);
    EXPECT_EQ(servers_->count(), 3u);
}

TEST_F(GlobalEdgeStateImplTest, StopDuringABlockedFetchCallsTheListenerOnceAndSendsNothing) {
    Gate gate;
    std::atomic<bool> readsDone{false};
    servers_->duringRequest = [&](const HttpClientRequest&) {
        // Holds the transfer until the stop is under way. The reads that follow run on the
        // fetching thread while the stop waits, so a lock shared by both would keep them from
        // finishing.
        gate.wait();
        // What the HTTP layer asks during a transfer must not wait for the stop under way.
        state_->isEdgeConnectivityAvailable();
        state_->isInternalConnectivityAvailable();
        EXPECT_TRUE(state_->getEdgeCredentials());
        state_->getEdgeDomain();
        state_->getLUMOPolicyManager();
        readsDone = true;
    };
    auto listener = std::make_shared<RecordingListener>();
    std::uint32_t id = 0;
    ASSERT_EQ(state_->getEdgeConfigurationAsync(id, listener).result, Result::REQUEST_SUBMITTED);
    ASSERT_TRUE(waitUntil([&] { return gate.entered(); }));

    vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
    std::atomic<bool> stopped{false};
    std::thread host([&] {
        state_->stop();
        stopped = true;
    });
    // Shows that the stop has begun while the fetch is still held. If the gate opened sooner, the
    // fetch could end before the stop and be reported as a success.
    EXPECT_TRUE(waitUntil([&] { return log.contains("resetting any previously failed credentials."); }));
    gate.open();
    EXPECT_TRUE(waitUntil([&] { return readsDone.load(); }));
    EXPECT_TRUE(waitUntil([&] { return stopped.load(); }));
    host.join();

    ASSERT_TRUE(waitUntil([&] { return listener->calls == 1; }));
    EXPECT_EQ(listener->lastId, id);
    // The server's answer was good, but the stop came first. The listener still gets its one call,
    // with the result that fits a stopped state.
    EXPECT_EQ(listener->lastResult, Result::EDGE_CONNECTIVITY_UNAVAILABLE);
    EXPECT_EQ(servers_->count(), 1u) << "stop ends the session without a request";
    EXPECT_FALSE(state_->isEdgeConnectivityAvailable());
    EXPECT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::EDGE_CONNECTIVITY_UNAVAILABLE);
    EXPECT_EQ(observer_->available, 0);

    servers_->duringRequest = nullptr;
    // A domain takes the state off hold again, even the same one as before. The new fetch is a
    // synchronous one, and the earlier listener must not hear of it.
    state_->setEdgeDomain("corp.localhost", false, false);
    EXPECT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    EXPECT_EQ(listener->calls, 1);
}

TEST_F(GlobalEdgeStateImplTest, ADomainChangeDuringABlockedRefreshWaitsForItWithoutBlockingReaders) {
    ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    Gate gate;
    std::string domainDuringRefresh;
    std::atomic<bool> readsDone{false};
    servers_->duringRequest = [&](const HttpClientRequest& request) {
        // The login has passed already. Only a refresh is held, so any other request gets through
        // without stopping at the gate.
        if (request.url.find("get_edge_refresh") == std::string::npos) {
            return;
        }
        gate.wait();
        state_->isEdgeConnectivityAvailable();
        domainDuringRefresh = state_->getEdgeDomain();
        // Set last, because the test reads the plain string only after it has seen this flag. That
        // order makes the string visible to the test's thread.
        readsDone = true;
    };
    // Half of the 3600 s cookie life, so the refresh timer fires and its request runs into the
    // closed gate.
    advance(1800s);
    ASSERT_TRUE(waitUntil([&] { return gate.entered(); }));

    vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
    std::atomic<bool> changed{false};
    std::thread host([&] {
        state_->setEdgeDomain("other.localhost", false, false);
        changed = true;
    });
    // The domain change now holds this lock and waits for the refresh. The reads made by the
    // refresh must get by without it, or both threads would wait for each other.
    EXPECT_TRUE(waitUntil([&] { return log.contains("Acquired lock (onHoldMutex_)"); }));
    gate.open();
    EXPECT_TRUE(waitUntil([&] { return readsDone.load(); }));
    EXPECT_TRUE(waitUntil([&] { return changed.load(); }));
    host.join();

    // The change takes effect only after the refresh has ended, so a read from inside the refresh
    // still sees the old domain.
    EXPECT_EQ(domainDuringRefresh, "corp.localhost");
    EXPECT_EQ(state_->getEdgeDomain(), "other.localhost");
    EXPECT_FALSE(state_->isEdgeConfigAvailable(false)) << "the new domain drops the refreshed configuration";
    EXPECT_EQ(servers_->count(), 2u);
}

TEST_F(GlobalEdgeStateImplTest, AnAsynchronousRequestAnsweredAtOnceCallsNoListener) {
    ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    auto listener = std::make_shared<RecordingListener>();
    // Starts at a value other than 0 to show that the id is written even when the call is refused.
    std::uint32_t id = 7;
    EXPECT_EQ(state_->getEdgeConfigurationAsync(id, nullptr).result, Result::INVALID_ARGUMENT);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(state_->getEdgeConfigurationAsync(id, listener).result, Result::SUCCESS);
    // An id of 0 tells the caller that no request is pending and no callback will follow. The held
    // configuration was the answer.
    EXPECT_EQ(id, 0u);

    state_->removeEdgeConfig();
    EXPECT_EQ(state_->getEdgeConfigurationAsync(id, listener).result, Result::REQUEST_SUBMITTED);
    EXPECT_NE(id, 0u);
    // The listener raises its call count last, so once the count is seen the recorded id and
    // result are complete.
    ASSERT_TRUE(waitUntil([&] { return listener->calls == 1; }));
    EXPECT_EQ(listener->lastResult, Result::SUCCESS);
    EXPECT_EQ(listener->lastId, id);
}

TEST_F(GlobalEdgeStateImplTest, OnHoldTheStateAnswersWithoutAskingAnybody) {
    state_->stop();
    // The controller would answer that the edge is available. On hold the state must say no
    // without asking it.
    EXPECT_CALL(*controller_, isEdgeAvailable()).Times(0);
    EXPECT_FALSE(state_->isEdgeConnectivityAvailable());
    EXPECT_FALSE(state_->isInternalConnectivityAvailable());
    EXPECT_EQ(state_->getEdgeDomain(), "");
    state_->setEdgeDomain("", false, false);
    EXPECT_FALSE(state_->isEdgeConnectivityAvailable()) << "an empty domain leaves the state on hold";
    EXPECT_EQ(servers_->count(), 0u);
}

TEST_F(GlobalEdgeStateImplTest, EdgeOnlyModeAndThePolicyDecideTheEdgeConnectivity) {
    ON_CALL(*controller_, isEdgeAvailable()).WillByDefault(::testing::Return(false));
    EXPECT_FALSE(state_->isEdgeConnectivityAvailable());
    // Edge-only mode, the last argument, reports the edge as available against the controller's
    // answer and leaves no internal connectivity.
    state_->setEdgeDomain("corp.localhost", false, true);
    EXPECT_TRUE(state_->isEdgeConnectivityAvailable());
    EXPECT_FALSE(state_->isInternalConnectivityAvailable());
}

TEST_F(GlobalEdgeStateImplTest, ObserversAreSilencedForAsLongAsAnyVisibilityUpdateRuns) {
    // The update fails halfway, after the observers have been silenced. The exception has to reach
    // the caller, and the silence has to end with it, or the notification below would be lost.
    ON_CALL(*controller_, getEdgeServiceRecordData()).WillByDefault([]() -> std::vector<EdgeServiceRecordData> {
        throw std::runtime_error("gone");
    });
    EXPECT_THROW(state_->onVisibilityChange(false, true, false), std::runtime_error);
    state_->notifyObserversOfConfigAvailable();
    EXPECT_EQ(observer_->available, 1) << "an update that threw leaves the observers silenced";

    // Two updates that overlap: the first ends while the second still runs.
    Gate first;
    Gate second;
    std::atomic<int> updates{0};
    // The first update to ask for the records stops at the first gate and the next one at the
    // second, which lets the test end them one after the other.
    ON_CALL(*controller_, getEdgeServiceRecordData()).WillByDefault([&] {
        (++updates == 1 ? first : second).wait();
        return std::vector<EdgeServiceRecordData>{{kEdge1, 443, 10, 10}};
    });
    GatedThread one(first, [&] { state_->onVisibilityChange(false, true, false); });
    ASSERT_TRUE(waitUntil([&] { return first.entered(); }));
    std::atomic<pid_t> twoId{0};
    GatedThread two(second, [&] {
        twoId = ::gettid();
        state_->onVisibilityChange(true, false, false);
    });
    // The second waits for the visibility lock that the first holds.
    EXPECT_TRUE(waitUntil([&] { return twoId != 0 && isAsleep(twoId); }));
    first.open();
    ASSERT_TRUE(waitUntil([&] { return second.entered(); }));
    // Waits until the first update has ended completely, including whatever it does about the
    // silence on its way out. The second is still held at its gate.
    one.join();
    // Nobody may hear this one, because an update is still running. A single flag cleared by the
    // first update would let it through, so the silence must last until the final update ends.
    state_->notifyObserversOfConfigAvailable();
    EXPECT_EQ(observer_->available, 1) << "the first update's end gave the observers their voice during the second";
    second.open();
    two.join();
    state_->notifyObserversOfConfigAvailable();
    EXPECT_EQ(observer_->available, 2);
}

TEST_F(GlobalEdgeStateImplTest, ANullStoreOfRecentlyUsedServersIsRefusedAndTheOneInUseStays) {
    // Puts something into the store in use that can be recognised later: edge1 is to be passed
    // over.
    state_->addRecentlyFailedServer(kEdge1, EdgeConfigRequest::CONNECTION_FAILED);
    vyn::test::LogCapture log(VYN_LOG_LEVEL_WARNING);
    state_->setRecentlyUsedServers(nullptr);
    EXPECT_TRUE(log.contains("No store of recently used servers given; keeping the one in use.")) << log.text();
    EXPECT_FALSE(state_->isEdgeConfigAvailable(true));
    ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    ASSERT_TRUE(sentBecomes(1));
    // Had the store been replaced or emptied, the fetch would have begun with edge1. The last
    // check shows that the same store also still takes in the fetched configuration.
    EXPECT_TRUE(sentTo(servers_->sent()[0].url, kEdge2)) << "the failure stays remembered";
    EXPECT_TRUE(state_->isEdgeConfigAvailable(true));
}

TEST_F(GlobalEdgeStateImplTest, OnlyAFailureOfAServerBeforeTheLastIsRemembered) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_INFO);
    // edge2 stands last among the controller's records, so its failure is logged but not kept. The
    // failure of edge1 is kept, because another server follows it.
    state_->addRecentlyFailedServer(kEdge2, EdgeConfigRequest::CONNECTION_FAILED);
    EXPECT_TRUE(log.contains("is the last server on the list"));
    state_->addRecentlyFailedServer(kEdge1, EdgeConfigRequest::CONNECTION_FAILED);
    ASSERT_EQ(state_->getEdgeConfiguration(kNoServices).result, Result::SUCCESS);
    ASSERT_TRUE(sentBecomes(1));
    // Both failures were reported, yet edge2 is asked, and with a single request. That shows that
    // only edge1 is passed over.
    EXPECT_TRUE(sentTo(servers_->sent()[0].url, kEdge2));
}

}  // namespace
}  // namespace vyn::edge::test
