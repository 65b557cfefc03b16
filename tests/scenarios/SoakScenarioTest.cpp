// A bounded soak: requests from several threads, on both clients, through the edge and directly, some cancelled,
// while edge servers die and return, DNS goes silent and comes back, sessions expire, the laptop moves in and out
// of the office, and the host resets and starts the edge machinery again. The trouble lasts VYN_SOAK_SECONDS
// (8 s by default; VYN_SOAK_SECONDS=600 for a long run). Afterwards the process must hold no more threads,
// descriptors or memory than after its warm-up; the wait for that may take a minute, the idle time after which the
// shared pool's workers end.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <malloc.h>

#include "scenarios/Scenario.h"
#include "support/ThreadActivity.h"
#include "support/Workers.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/HttpClientError.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/MultiHttpClient.h"
#include "vyn/http/Request.h"
#include "vyn/netutils/GlobalEdgeStateController.h"
#include "vyn/netutils/NetUtilsFactory.h"
#include "vyn/platform/Logger.h"

namespace vyn::scenario {
namespace {

using http::HttpClientResult;
using netutils::GlobalEdgeStateController;
using test::LoopbackEnterprise;
using test::waitUntil;
using Clock = std::chrono::steady_clock;

std::chrono::seconds soakLength() {
    const char* text = std::getenv("VYN_SOAK_SECONDS");
    return std::chrono::seconds(text != nullptr ? std::max(1, std::atoi(text)) : 8);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VYN_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VYN_SANITIZER_HEAP 1
#endif
#endif

#ifdef VYN_SANITIZER_HEAP
// The sanitizer runtime's own count; its allocator takes the place of the C library's.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // NOLINT(bugprone-reserved-identifier)
#endif

std::size_t entries(const char* directory) {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()));
}

/// The bytes that the program has allocated and not freed. Under a sanitizer, its allocator's count, which leaves out
/// the memory it keeps back after a free to catch later uses; otherwise the C library's count of chunks in use, in
/// every arena and in the ones mapped on their own. Neither counts memory that is free but still held from the
/// system, which is why they are used rather than the resident size: that moves with fragmentation and with the
/// allocator's habits of giving memory back, not with what the program keeps.
std::size_t heapInUse() {
#ifdef VYN_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

/// Whether heapInUse() counts only what the program holds. The C library counts the chunks that each thread keeps
/// for reuse after a free as in use, and the loopback servers' hundreds of threads each keep some once they have
/// served: that count is only meaningful with those caches off, as the scenarios' test settings have them
/// (GLIBC_TUNABLES=glibc.malloc.tcache_count=0).
bool heapIsMeasurable() {
#ifdef VYN_SANITIZER_HEAP
    return true;
#else
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::string_view(tunables).find("glibc.malloc.tcache_count=0") != std::string::npos;
#endif
}

/// What the process holds.
struct Levels {
    std::size_t threads = 0;
    std::size_t descriptors = 0;
    std::size_t heap = 0;

    static Levels now() { return {entries("/proc/self/task"), entries("/proc/self/fd"), heapInUse()}; }

    /// Threads and descriptors no more than `level`'s.
    bool within(const Levels& level) const { return threads <= level.threads && descriptors <= level.descriptors; }
};

std::ostream& operator<<(std::ostream& out, const Levels& levels) {
    return out << levels.threads << " threads, " << levels.descriptors << " descriptors, " << levels.heap
               << " bytes of heap";
}

/// The threads that carry a name of their own, by name, for a failure's message.
std::string namedThreads() {
    std::map<std::string, int> counts;
    for (const auto& [id, thread] : test::ThreadActivity::take()) {
        ++counts[thread.name];
    }
    std::string text;
    for (const auto& [name, count] : counts) {
        text += " " + name + " x" + std::to_string(count);
    }
    return text;
}

/// What the requests got, shared by every worker.
struct Outcomes {
    std::atomic<int> answered{0};
    std::atomic<int> failed{0};
    std::atomic<int> wrongBody{0};

    void judge(HttpClientResult::Result result, const http::Response& response, const std::string& expectedBody) {
        if (result != HttpClientResult::SUCCESS || response.code != 200) {
            ++failed;
        } else if (response.body != expectedBody) {
            ++wrongBody;
        } else {
            ++answered;
        }
    }
};

/// Counts the outcomes of asynchronous requests by id: each accepted one must hear exactly once.
class CountingListener : public http::HttpClientListener {
public:
    CountingListener(Outcomes& outcomes, std::string expectedBody)
        : outcomes_(outcomes), expectedBody_(std::move(expectedBody)) {}

    void onFailure(unsigned int id, HttpClientResult::Result) override {
        ++outcomes_.failed;
        heard(id);
    }
    void onResponse(unsigned int id, http::Response& response) override {
        outcomes_.judge(HttpClientResult::SUCCESS, response, expectedBody_);
        heard(id);
    }
    void onProgress(unsigned int, http::ProgressData) override {}

    std::atomic<int> calls{0};

private:
    void heard(unsigned int) { ++calls; }

    Outcomes& outcomes_;
    const std::string expectedBody_;
};

/// Keeps the 48-digit hexadecimal runs that the log shows, the form of the edge's session cookies, and counts lines
/// that show a secret outright.
class LogWatch {
public:
    explicit LogWatch(std::vector<std::string> secrets) : secrets_(std::move(secrets)) {}

    void see(std::string_view message) {
        static const std::regex kCookieLike("[0-9a-f]{48}");
        const std::string text(message);
        std::lock_guard lock(mutex_);
        for (const auto& secret : secrets_) {
            leaks_ += text.find(secret) != std::string::npos ? 1 : 0;
        }
        for (std::sregex_iterator it(text.begin(), text.end(), kCookieLike), end; it != end; ++it) {
            cookieLike_.insert(it->str());
        }
    }

    int leaks() const {
        std::lock_guard lock(mutex_);
        return leaks_;
    }
    std::set<std::string> cookieLike() const {
        std::lock_guard lock(mutex_);
        return cookieLike_;
    }

private:
    const std::vector<std::string> secrets_;
    mutable std::mutex mutex_;
    int leaks_ = 0;                     // guarded by mutex_
    std::set<std::string> cookieLike_;  // guarded by mutex_
};

class SoakScenarioTest : public Scenario {
protected:
    SoakScenarioTest() {
        enterprise.service().fallback(
            [](const test::ReceivedRequest& request) { return test::Answer{.body = "body of " + request.target}; });
    }

    /// One worker's loop of synchronous requests, each for a path of its own.
    void requestUntilStopped(const std::string& name) {
        const auto client = netutils::NetUtilsFactory().createBasicHttpClient();
        client->addPolicy(http::EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY);
        for (int i = 0; !workers_.stopping(); ++i) {
            const std::string path = "/" + name + "/" + std::to_string(i);
            http::Response response;
            const auto result = client->execute(std::make_shared<http::Request>(enterprise.serviceUrl(path)), response);
            outcomes_.judge(result, response, "body of " + path);
        }
    }

    /// Asynchronous requests, a few in flight at a time; answers the listeners of those that were accepted.
    void requestAsynchronouslyUntilStopped() {
        const auto client = netutils::NetUtilsFactory().createBasicHttpClient();
        client->addPolicy(http::EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY);
        for (int i = 0; !workers_.stopping(); ++i) {
            const std::string path = "/async/" + std::to_string(i);
            auto request = std::make_shared<http::Request>(enterprise.serviceUrl(path));
            const auto listener = std::make_shared<CountingListener>(outcomes_, "body of " + path);
            request->setListener(listener);
            unsigned int id = 0;
            if (client->executeAsync(request, id) == http::HttpClientError::SUCCESS) {
                std::lock_guard lock(mutex_);
                accepted_.push_back(listener);
            }
            waitUntil([&listener] { return listener->calls > 0; }, std::chrono::seconds(60));
        }
    }

    /// Batches of requests on a multiplexed client, every third batch cancelled while it runs. A cancelled request
    /// hears nothing or its one outcome; every other hears exactly once.
    void requestMultiplexedUntilStopped() {
        const auto client = netutils::NetUtilsFactory().createMultiHttpClient(3);
        client->addPolicy(http::EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY);
        for (int batch = 0; !workers_.stopping(); ++batch) {
            std::vector<std::shared_ptr<CountingListener>> listeners;
            for (int i = 0; i < 4; ++i) {
                const std::string path = "/multi/" + std::to_string(batch) + "/" + std::to_string(i);
                auto request = std::make_shared<http::Request>(enterprise.serviceUrl(path));
                const auto listener = std::make_shared<CountingListener>(outcomes_, "body of " + path);
                request->setListener(listener);
                unsigned int id = 0;
                if (client->enqueueRequest(request, id) == http::HttpClientError::SUCCESS) {
                    listeners.push_back(listener);
                }
            }
            if (batch % 3 == 2) {
                client->cancelAllRequests();
                std::lock_guard lock(mutex_);
                cancelled_.insert(cancelled_.end(), listeners.begin(), listeners.end());
                continue;
            }
            for (const auto& listener : listeners) {
                waitUntil([&listener] { return listener->calls > 0; }, std::chrono::seconds(60));
            }
            std::lock_guard lock(mutex_);
            accepted_.insert(accepted_.end(), listeners.begin(), listeners.end());
        }
    }

    /// The trouble, one kind after another, until the soak's time is up.
    void misbehaveUntil(Clock::time_point end) {
        for (int round = 0; Clock::now() < end; ++round) {
            switch (round % 5) {
                case 0:
                    enterprise.edge(0).stop();
                    pause();
                    enterprise.edge(0).start();
                    break;
                case 1:
                    enterprise.realm().expireSessions();
                    break;
                case 2:
                    enterprise.silenceDns();
                    pause();
                    enterprise.restoreDns();
                    break;
                case 3:
                    enterprise.isInside() ? enterprise.goOutside() : enterprise.goInside();
                    reportNetworkChange();
                    break;
                case 4:
                    GlobalEdgeStateController::reset();
                    GlobalEdgeStateController::init(LoopbackEnterprise::kDomain, LoopbackEnterprise::kDomain, false,
                                                    false);
                    break;
            }
            pause();
        }
    }

    /// A round of each kind of request, so that what lives for the process is there before anything is counted.
    void requestWarmUp() {
        const int answeredBefore = outcomes_.answered;
        std::thread once([this] {
            const auto client = netutils::NetUtilsFactory().createBasicHttpClient();
            client->addPolicy(http::EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY);
            http::Response response;
            outcomes_.judge(client->execute(std::make_shared<http::Request>(enterprise.serviceUrl("/warm")), response),
                            response, "body of /warm");
            const auto listener = std::make_shared<CountingListener>(outcomes_, "body of /warm-async");
            auto request = std::make_shared<http::Request>(enterprise.serviceUrl("/warm-async"));
            request->setListener(listener);
            unsigned int id = 0;
            client->executeAsync(request, id);
            waitUntil([&listener] { return listener->calls > 0; });
        });
        once.join();
        EXPECT_EQ(outcomes_.answered - answeredBefore, 2) << "the warm-up went well";
    }

    /// The process's levels without what the test itself keeps of the run: the requests that its servers recorded,
    /// the events that the host heard, the listeners of the requests.
    Levels levelsOfTheLibrary() {
        enterprise.service().forgetRequests();
        for (std::size_t i = 0; i < enterprise.edgeCount(); ++i) {
            enterprise.edge(i).forgetRequests();
        }
        ears->forget();
        {
            std::lock_guard lock(mutex_);
            // Given back, not only emptied: an emptied vector keeps the room that the whole run filled, 16 bytes for
            // every request, which grows with the length of the soak.
            accepted_.clear();
            accepted_.shrink_to_fit();
            cancelled_.clear();
            cancelled_.shrink_to_fit();
        }
        return Levels::now();
    }

    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

    Outcomes outcomes_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<CountingListener>> accepted_;   // guarded by mutex_
    std::vector<std::shared_ptr<CountingListener>> cancelled_;  // guarded by mutex_
    // Last, so that the workers are joined before anything that they use goes.
    test::Workers workers_;
};

TEST_F(SoakScenarioTest, EveryRequestGetsOneOutcomeAndItsOwnBodyWhileTheEnterpriseMisbehaves) {
    auto& logs = VYN::vynlogger::LogController::GetInstance();
    const auto watch =
        std::make_shared<LogWatch>(std::vector<std::string>{LoopbackEnterprise::kPassword, LoopbackEnterprise::kToken});
    logs.setLevel(VYN_LOG_LEVEL_TRACE);
    logs.setSink([watch](const VYN::vynlogger::LogRecord& record) { watch->see(record.message); });

    startEdge();
    ASSERT_TRUE(waitUntil([this] { return state->isEdgeConnectivityAvailable(); }));
    requestWarmUp();
    const Levels warmedUp = levelsOfTheLibrary();

    for (const char* name : {"alpha", "beta", "gamma"}) {
        workers_.start([this, name] { requestUntilStopped(name); });
    }
    workers_.start([this] { requestAsynchronouslyUntilStopped(); });
    workers_.start([this] { requestMultiplexedUntilStopped(); });
    misbehaveUntil(Clock::now() + soakLength());

    enterprise.restoreDns();
    enterprise.edge(0).start();
    if (enterprise.isInside()) {
        enterprise.goOutside();  // where the warm-up was
        reportNetworkChange();
    }
    GlobalEdgeStateController::init(LoopbackEnterprise::kDomain, LoopbackEnterprise::kDomain, false, false);
    // Keep the workers going until requests succeed again: the library recovers once the trouble is over.
    const int answeredAtEnd = outcomes_.answered;
    EXPECT_TRUE(waitUntil([&] { return outcomes_.answered > answeredAtEnd + 3; }, std::chrono::seconds(60)));
    workers_.stopAndJoin();

    {
        std::lock_guard lock(mutex_);
        for (const auto& listener : accepted_) {
            EXPECT_TRUE(waitUntil([&listener] { return listener->calls > 0; }, std::chrono::seconds(60)));
            EXPECT_EQ(listener->calls.load(), 1) << "an accepted request hears exactly once";
        }
        EXPECT_FALSE(accepted_.empty());
        for (const auto& listener : cancelled_) {
            EXPECT_LE(listener->calls.load(), 1) << "a cancelled request hears at most once";
        }
    }
    EXPECT_EQ(outcomes_.wrongBody.load(), 0) << "no request gets another's body";
    EXPECT_GT(outcomes_.answered.load(), 0);

    logs.setSink({});
    logs.setLevel(VYN_LOG_LEVEL_WARNING);
    EXPECT_EQ(watch->leaks(), 0) << "the log shows the password or the token";
    const auto issued = enterprise.realm().issuedCookies();
    const auto seen = watch->cookieLike();
    for (const auto& cookie : issued) {
        EXPECT_EQ(seen.count(cookie), 0u) << "the log shows a session cookie";
    }
    for (const auto& file : std::filesystem::recursive_directory_iterator(configDirectory.path())) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (const std::string& secret :
             {std::string(LoopbackEnterprise::kPassword), std::string(LoopbackEnterprise::kToken)}) {
            EXPECT_EQ(content.find(secret), std::string::npos) << file.path();
        }
        for (const auto& cookie : issued) {
            EXPECT_EQ(content.find(cookie), std::string::npos) << file.path() << " holds a session cookie";
        }
    }

    // A second warm-up round, so that the library's last work is the same as before the first levels were taken.
    // The workers that the soak added end once they have been idle for a minute.
    EXPECT_TRUE(
        waitUntil([] { return GlobalEdgeStateController::getGlobalEdgeState()->isEdgeConnectivityAvailable(); }));
    requestWarmUp();
    Levels afterwards = levelsOfTheLibrary();
    EXPECT_TRUE(waitUntil([&] { return (afterwards = Levels::now()).within(warmedUp); }, std::chrono::seconds(150)))
        << afterwards << " after the soak; " << warmedUp << " after the warm-up. Named threads now:" << namedThreads();
    // What the library may keep beyond its level: the bounded stores that the trouble fills and a warm-up does not,
    // such as the diagnostic record of a thousand verifications and look-ups. An 8 s soak leaves about 0.6 MiB.
    constexpr std::size_t kHeapSlack = std::size_t{1024} * 1024;
    // For long runs by hand: what the checks compare.
    std::cout << "After the warm-up: " << warmedUp << "; after the soak: " << afterwards << '\n';
    if (heapIsMeasurable()) {
        EXPECT_LE(afterwards.heap, warmedUp.heap + kHeapSlack)
            << afterwards << " after the soak; " << warmedUp << " after the warm-up";
    } else {
        std::cout << "Memory not compared: run with GLIBC_TUNABLES=glibc.malloc.tcache_count=0\n";
    }
}

}  // namespace
}  // namespace vyn::scenario
