// The multiplexed client beside a plain libcurl multi loop in the same run, against one loopback server: requests
// per second with 64 in flight, the latency of a request beside a stalled transfer, memory over 100,000 requests and
// the wake-ups of an idle client.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dirent.h>
#include <unistd.h>

#include "BenchHttpServer.h"
#include "http/client/MultiHttpClientImpl.h"
#include "vyn/http/EdgeTransformer.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/HttpNetworkEventReporter.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"

namespace {

using Clock = std::chrono::steady_clock;
using vyn::http::HttpClientResult;
using vyn::http::MultiHttpClientImpl;
using vyn::http::Request;
using vyn::http::Response;

constexpr int kInFlight = 64;

class NoEdge : public vyn::http::EdgeTransformer {
    using Result = TransformRequestResult::Result;

public:
    Result transformRequest(std::shared_ptr<vyn::http::HttpRequestData>) override { return Result::SUCCESS; }
    Result transformRequestUsingRequestOAuthToken(std::shared_ptr<vyn::http::HttpRequestData>) override {
        return Result::SUCCESS;
    }
    Result transformRequestUsingXEdgeAuth(std::shared_ptr<vyn::http::HttpRequestData>) override {
        return Result::SUCCESS;
    }
    Result transformRequestUsingEdgeTokenAndSelvoCookie(std::shared_ptr<vyn::http::HttpRequestData>) override {
        return Result::SUCCESS;
    }
    Result removeTransformedCookies(Response&, const std::string&) override { return Result::SUCCESS; }
    bool isRequestTransformed(const vyn::http::RequestWrapper&) const override { return false; }
};

class NoEvents : public vyn::http::HttpNetworkEventReporter {
public:
    void hintNetworkInterfaceMightHaveDropped(const std::string&) override {}
    void hintNetworkStackNotReady(const std::string&) override {}
    void hintNetworkIsInUse(const std::string&) override {}
    void edgeInfrastructureEvent(const std::string&, const std::string&) override {}
};

std::shared_ptr<MultiHttpClientImpl> newClient() {
    return MultiHttpClientImpl::buildMultiHttpClientImpl(std::make_shared<NoEdge>(), nullptr,
                                                         std::make_shared<NoEvents>(), 4);
}

vyn::bench::BenchHttpServer& server() {
    static auto* instance = new vyn::bench::BenchHttpServer(std::string(1024, 'b'));
    return *instance;
}

/// Keeps `inFlight` requests running on the client until `total` have finished; each finished one submits the next.
class Feeder : public vyn::http::HttpClientListener, public std::enable_shared_from_this<Feeder> {
public:
    Feeder(std::shared_ptr<MultiHttpClientImpl> client, std::string url, int total)
        : client_(std::move(client)), url_(std::move(url)), total_(total) {}

    /// Runs the whole batch and answers its seconds.
    double run(int inFlight) {
        const auto start = Clock::now();
        next_ = std::min(inFlight, total_);
        for (int i = 0; i < inFlight && i < total_; ++i) {
            submit();
        }
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return finished_ == total_; });
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    int failures() const { return failures_; }

    void onFailure(unsigned int, HttpClientResult::Result) override {
        ++failures_;
        finishOne();
    }
    void onResponse(unsigned int, Response& response) override {
        if (response.body.size() != 1024) {
            ++failures_;
        }
        finishOne();
    }
    void onProgress(unsigned int, vyn::http::ProgressData) override {}

private:
    void submit() {
        auto request = std::make_shared<Request>(url_);
        request->setListener(shared_from_this());
        unsigned int id = 0;
        if (client_->enqueueRequest(request, id) != vyn::http::HttpClientError::SUCCESS) {
            ++failures_;
            finishOne();
        }
    }

    void finishOne() {
        bool last = false;
        {
            std::lock_guard lock(mutex_);
            last = ++finished_ == total_;
        }
        if (last) {
            done_.notify_all();
        } else if (next_.fetch_add(1) < total_) {
            submit();
        }
    }

    std::shared_ptr<MultiHttpClientImpl> client_;
    const std::string url_;
    const int total_;
    /// How many have been submitted, counting the first ones that run() submits.
    std::atomic<int> next_{0};
    std::atomic<int> failures_{0};
    std::mutex mutex_;
    std::condition_variable done_;
    int finished_ = 0;  // guarded by mutex_
};

double runOurs(const std::shared_ptr<MultiHttpClientImpl>& client, const std::string& url, int total, int inFlight,
               int* failures = nullptr) {
    auto feeder = std::make_shared<Feeder>(client, url, total);
    const double seconds = feeder->run(inFlight);
    if (failures != nullptr) {
        *failures += feeder->failures();
    }
    return seconds;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(static_cast<std::size_t>(size * count), 'x');
    return size * count;
}

/// The same batch on a plain multi handle, with a new easy handle for each request; answers its seconds.
double runPlain(CURLM* multi, const std::string& url, int total, int inFlight) {
    struct Transfer {
        CURL* handle;
        std::string body;
    };
    int started = 0;
    int finished = 0;
    auto start = [&] {
        auto* transfer = new Transfer{curl_easy_init(), {}};
        curl_easy_setopt(transfer->handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(transfer->handle, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(transfer->handle, CURLOPT_WRITEDATA, &transfer->body);
        curl_easy_setopt(transfer->handle, CURLOPT_PRIVATE, transfer);
        curl_easy_setopt(transfer->handle, CURLOPT_NOSIGNAL, 1L);
        curl_multi_add_handle(multi, transfer->handle);
        ++started;
    };
    const auto begin = Clock::now();
    for (int i = 0; i < inFlight && i < total; ++i) {
        start();
    }
    while (finished < total) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            curl_multi_remove_handle(multi, transfer->handle);
            curl_easy_cleanup(transfer->handle);
            delete transfer;
            ++finished;
            if (started < total) {
                start();
            }
        }
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

void BM_RequestsPerSecondWith64InFlight(benchmark::State& state) {
    constexpr int kBatch = 2048;
    const std::string url = server().url("/kib");
    auto client = newClient();
    CURLM* multi = curl_multi_init();
    double ours = 0;
    double plain = 0;
    int failures = 0;
    runOurs(client, url, 256, kInFlight);  // warm both: connections, caches
    runPlain(multi, url, 256, kInFlight);
    for (auto _ : state) {
        const double oursSeconds = runOurs(client, url, kBatch, kInFlight, &failures);
        const double plainSeconds = runPlain(multi, url, kBatch, kInFlight);
        ours += oursSeconds;
        plain += plainSeconds;
        state.SetIterationTime(oursSeconds);
    }
    curl_multi_cleanup(multi);
    const double n = static_cast<double>(state.iterations()) * kBatch;
    state.counters["ours"] = n / ours;
    state.counters["plain"] = n / plain;
    state.counters["ratio"] = plain / ours;
    state.counters["limit"] = 0.7;
    state.counters["atLeast"] = 1;
    state.counters["failures"] = failures;
    state.SetLabel("64 in flight, req/s vs plain multi >= 0.7");
}
BENCHMARK(BM_RequestsPerSecondWith64InFlight)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

/// One request at a time, so that each one's whole latency is measured; answers the mean seconds.
double meanLatency(const std::shared_ptr<MultiHttpClientImpl>& client, const std::string& url, int count) {
    return runOurs(client, url, count, 1) / count;
}

double meanPlainLatency(const std::string& url, int count) {
    CURL* handle = curl_easy_init();
    std::string body;
    const auto begin = Clock::now();
    for (int i = 0; i < count; ++i) {
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(handle);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    curl_easy_cleanup(handle);
    return seconds / count;
}

void BM_LatencyBesideAStalledTransfer(benchmark::State& state) {
    constexpr int kRequests = 200;
    const std::string url = server().url("/kib");
    auto idle = newClient();
    auto busy = newClient();
    auto stalled = std::make_shared<Request>(server().url("/stall"));
    unsigned int id = 0;
    busy->enqueueRequest(stalled, id);
    meanLatency(idle, url, 20);
    meanLatency(busy, url, 20);
    double idleSeconds = 0;
    double busySeconds = 0;
    for (auto _ : state) {
        const double besideStall = meanLatency(busy, url, kRequests);
        idleSeconds += meanLatency(idle, url, kRequests);
        busySeconds += besideStall;
        state.SetIterationTime(besideStall);
    }
    const double iterations = static_cast<double>(state.iterations());
    // The figure's own comparison: the same client's latency when idle is the reference.
    state.counters["ours"] = busySeconds / iterations * 1e6;
    state.counters["plain"] = idleSeconds / iterations * 1e6;
    state.counters["plain_easy_us"] = meanPlainLatency(url, kRequests) * 1e6;
    state.counters["ratio"] = busySeconds / idleSeconds;
    state.counters["limit"] = 2.0;
    state.SetLabel("beside a stalled transfer, latency vs idle client <= 2");
}
BENCHMARK(BM_LatencyBesideAStalledTransfer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

long residentKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

void BM_MemoryOver100000Requests(benchmark::State& state) {
    const std::string url = server().url("/kib");
    auto client = newClient();
    CURLM* multi = curl_multi_init();
    long oursWarm = 0;
    long oursEnd = 0;
    long plainWarm = 0;
    long plainEnd = 0;
    for (auto _ : state) {
        runOurs(client, url, 10000, kInFlight);
        oursWarm = residentKib();
        state.SetIterationTime(runOurs(client, url, 90000, kInFlight));
        oursEnd = residentKib();
        runPlain(multi, url, 10000, kInFlight);
        plainWarm = residentKib();
        runPlain(multi, url, 90000, kInFlight);
        plainEnd = residentKib();
    }
    curl_multi_cleanup(multi);
    // Resident memory in KiB after 100,000 requests, beside the same after the first 10,000.
    state.counters["ours"] = static_cast<double>(oursEnd);
    state.counters["plain"] = static_cast<double>(oursWarm);
    state.counters["plain_growth_kib"] = static_cast<double>(plainEnd - plainWarm);
    state.counters["ratio"] = static_cast<double>(oursEnd) / static_cast<double>(oursWarm);
    state.counters["limit"] = 1.05;
    state.SetLabel("100,000 requests, RSS after 100k vs after 10k <= 1.05");
}
BENCHMARK(BM_MemoryOver100000Requests)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        if (std::string name; std::getline(comm, name)) {
            names.push_back(name);
        }
    }
    if (tasks != nullptr) {
        closedir(tasks);
    }
    return names;
}

/// The voluntary context switches of the thread named `name`: each is one time it slept and woke.
long wakeUpsOf(const std::string& name) {
    DIR* tasks = opendir("/proc/self/task");
    long switches = -1;
    while (dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr) {
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(task + "/comm");
        if (std::string threadName; !std::getline(comm, threadName) || threadName != name) {
            continue;
        }
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                switches = std::stol(line.substr(24));
            }
        }
    }
    if (tasks != nullptr) {
        closedir(tasks);
    }
    return switches;
}

void BM_IdleClientWakeUps(benchmark::State& state) {
    constexpr double kSeconds = 5;
    const auto before = threadNames();
    auto client = newClient();
    runOurs(client, server().url("/kib"), 100, kInFlight);
    std::string name;
    for (const auto& candidate : threadNames()) {
        if (candidate.rfind("MHttp-P-", 0) == 0 && std::find(before.begin(), before.end(), candidate) == before.end()) {
            name = candidate;
        }
    }
    if (name.empty()) {
        state.SkipWithError("the processing thread was not found");
    }
    double wakeUps = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last pass settles into its wait
        const long first = wakeUpsOf(name);
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        wakeUps = static_cast<double>(wakeUpsOf(name) - first);
        state.SetIterationTime(kSeconds);
    }
    // The idle wait lasts 30 s: at most one wake-up per 30 s.
    state.counters["ours"] = wakeUps / (kSeconds / 30.0);
    state.counters["ratio"] = wakeUps / (kSeconds / 30.0);
    state.counters["limit"] = 1.0;
    state.SetLabel("idle client, wake-ups per 30 s <= 1");
}
BENCHMARK(BM_IdleClientWakeUps)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
