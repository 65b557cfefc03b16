// The multiplexed client as a host makes it (built by the factory, verifying servers through the certificate
// verifiers and reporting its outcomes to the process-wide event observer) beside a plain libcurl multi loop in the
// same run: requests per second with 64 in flight, the latency of a request beside a stalled transfer, memory over
// 100,000 requests and the wake-ups of an idle client.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dirent.h>
#include <unistd.h>

#include "Compare.h"
#include "http/BenchHttpServer.h"
#include "http/NginxBench.h"
#include "netutils/BenchHost.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/MultiHttpClient.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"

namespace {

using Clock = std::chrono::steady_clock;
using vyn::bench::Bound;
using vyn::http::HttpClientResult;
using vyn::http::MultiHttpClient;
using vyn::http::Request;
using vyn::http::Response;

constexpr int kInFlight = 64;

/// The bench's host process and its nginx, or nothing when the benchmark was skipped.
const vyn::bench::BenchHost* hostOrSkip(benchmark::State& state, std::optional<vyn::bench::Nginx>& nginx) {
    nginx = vyn::bench::nginxOrSkip(state);
    if (!nginx) {
        return nullptr;
    }
    return &vyn::bench::BenchHost::get(nginx->caFile);
}

std::shared_ptr<MultiHttpClient> newClient(const vyn::bench::BenchHost& host) {
    return host.multiClient(4);
}

vyn::bench::BenchHttpServer& server() {
    static auto* instance = new vyn::bench::BenchHttpServer(std::string(1024, 'b'));
    return *instance;
}

/// Keeps `inFlight` requests running on the client until `total` have finished; each finished one submits the next.
class Feeder : public vyn::http::HttpClientListener, public std::enable_shared_from_this<Feeder> {
public:
    Feeder(std::shared_ptr<MultiHttpClient> client, std::string url, int total)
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

    std::shared_ptr<MultiHttpClient> client_;
    const std::string url_;
    const int total_;
    /// How many have been submitted, counting the first ones that run() submits.
    std::atomic<int> next_{0};
    std::atomic<int> failures_{0};
    std::mutex mutex_;
    std::condition_variable done_;
    int finished_ = 0;  // guarded by mutex_
};

double runOurs(const std::shared_ptr<MultiHttpClient>& client, const std::string& url, int total, int inFlight,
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

/// A plain libcurl multi loop as a user writes one: `inFlight` easy handles made once, each added again with the
/// next request when its transfer ends. Over TLS each trusts the bench's issuer through CURLOPT_CAINFO, so that
/// libcurl keeps the loaded store in its CA cache.
///
/// libcurl's own cache size, four connections for each handle in the multi handle when a transfer ends, shrinks as
/// a batch drains, and would close connections that the next batch opens again with a handshake. The loop keeps
/// the size that its handles have while all of them run, as the multiplexed client keeps that of its most transfers.
class PlainMultiLoop {
public:
    PlainMultiLoop(const std::string& url, int inFlight, const std::string* caFile = nullptr)
        : multi_(curl_multi_init()), transfers_(static_cast<std::size_t>(inFlight)) {
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 4L * inFlight);
        for (auto& transfer : transfers_) {
            transfer.handle = curl_easy_init();
            curl_easy_setopt(transfer.handle, CURLOPT_URL, url.c_str());
            curl_easy_setopt(transfer.handle, CURLOPT_WRITEFUNCTION, &discard);
            curl_easy_setopt(transfer.handle, CURLOPT_WRITEDATA, &transfer.body);
            curl_easy_setopt(transfer.handle, CURLOPT_PRIVATE, &transfer);
            curl_easy_setopt(transfer.handle, CURLOPT_NOSIGNAL, 1L);
            if (caFile != nullptr) {
                curl_easy_setopt(transfer.handle, CURLOPT_CAINFO, caFile->c_str());
            }
        }
    }

    ~PlainMultiLoop() {
        for (auto& transfer : transfers_) {
            curl_easy_cleanup(transfer.handle);
        }
        curl_multi_cleanup(multi_);
    }

    PlainMultiLoop(const PlainMultiLoop&) = delete;
    PlainMultiLoop& operator=(const PlainMultiLoop&) = delete;

    /// Runs a batch of `total` requests; answers its seconds.
    double run(int total, int& failures) {
        int started = 0;
        int finished = 0;
        const auto begin = Clock::now();
        for (auto& transfer : transfers_) {
            if (started < total) {
                start(transfer, started);
            }
        }
        while (finished < total) {
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                Transfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                if (message->data.result != CURLE_OK || transfer->body.size() != 1024) {
                    ++failures;
                }
                curl_multi_remove_handle(multi_, transfer->handle);
                ++finished;
                if (started < total) {
                    start(*transfer, started);
                }
            }
            curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
        }
        return std::chrono::duration<double>(Clock::now() - begin).count();
    }

private:
    struct Transfer {
        CURL* handle = nullptr;
        std::string body;
    };

    void start(Transfer& transfer, int& started) {
        transfer.body.clear();
        curl_multi_add_handle(multi_, transfer.handle);
        ++started;
    }

    CURLM* const multi_;
    std::vector<Transfer> transfers_;
};

/// With the argument 0 against the bench's own server over plain HTTP, where the client's own cost shows most; with
/// 1 against nginx over HTTPS. Each iteration is a batch of each side; under callgrind the batches' instructions are
/// counted on all threads, as the client does its work on threads of its own.
void BM_RequestsPerSecondWith64InFlight(benchmark::State& state) {
    // Counted batches are smaller: under callgrind a batch of the one side must end before the other side's idle
    // connections time out.
    const int batch = vyn::bench::counting() ? 512 : 2048;
    std::optional<vyn::bench::Nginx> nginx;
    const auto* host = hostOrSkip(state, nginx);
    if (host == nullptr) {
        return;
    }
    const bool tls = state.range(0) == 1;
    const std::string url = tls ? nginx->tlsUrl("/1k") : server().url("/kib");
    auto client = newClient(*host);
    PlainMultiLoop plain(url, kInFlight, tls ? &nginx->caFile : nullptr);
    int failures = 0;
    // Warm both, their caches and every connection they will use: a client's first batch may run fewer at once than
    // a later one, as its requests come to its transfer thread through its pool, and a connection opened in a
    // measured batch would put a handshake into the figure.
    for (int i = 0; i < 2; ++i) {
        runOurs(client, url, batch, kInFlight, &failures);
        plain.run(batch, failures);
    }
    vyn::bench::SideTotals ours;
    vyn::bench::SideTotals reference;
    vyn::bench::interleave(
        state, batch, 2, [&] { return runOurs(client, url, batch, kInFlight, &failures) > 0; },
        [&] { return plain.run(batch, failures) > 0; }, ours, reference);
    if (failures != 0) {
        state.SkipWithError((std::to_string(failures) + " requests failed").c_str());
        return;
    }
    vyn::bench::reportFigure(state,
                             {.what = std::string(tls ? "HTTPS to nginx" : "HTTP") + ", 64 in flight",
                              .unit = "requests/s",
                              .comparison = "ours / plain multi loop, reused easy handles",
                              .limit = tls ? 0.9 : 0.7,
                              .bound = Bound::AtLeast,
                              .instructionLimit = 1.4,
                              .threads = vyn::bench::Threads::All},
                             ours.requests / ours.seconds, reference.requests / reference.seconds,
                             reference.seconds / ours.seconds);
}
BENCHMARK(BM_RequestsPerSecondWith64InFlight)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

/// One request at a time, so that each one's whole latency is measured; answers the mean seconds.
double meanLatency(const std::shared_ptr<MultiHttpClient>& client, const std::string& url, int count, int& failures) {
    return runOurs(client, url, count, 1, &failures) / count;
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
    std::optional<vyn::bench::Nginx> nginx;
    const auto* host = hostOrSkip(state, nginx);
    if (host == nullptr) {
        return;
    }
    const std::string url = server().url("/kib");
    auto idle = newClient(*host);
    auto busy = newClient(*host);
    auto stalled = std::make_shared<Request>(server().url("/stall"));
    unsigned int id = 0;
    busy->enqueueRequest(stalled, id);
    int failures = 0;
    meanLatency(idle, url, 20, failures);
    meanLatency(busy, url, 20, failures);
    double idleSeconds = 0;
    double busySeconds = 0;
    for (auto _ : state) {
        const double besideStall = meanLatency(busy, url, kRequests, failures);
        idleSeconds += meanLatency(idle, url, kRequests, failures);
        busySeconds += besideStall;
        state.SetIterationTime(besideStall);
    }
    if (failures != 0) {
        state.SkipWithError((std::to_string(failures) + " requests failed").c_str());
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    // The figure's own comparison: the same client's latency when idle is the reference.
    vyn::bench::reportFigure(state, "beside a stalled transfer, latency of one request, us: ours / the idle client",
                             busySeconds / iterations * 1e6, idleSeconds / iterations * 1e6, busySeconds / idleSeconds,
                             2.0, Bound::AtMost);
    state.counters["plain_easy_us"] = meanPlainLatency(url, kRequests) * 1e6;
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
    std::optional<vyn::bench::Nginx> nginx;
    const auto* host = hostOrSkip(state, nginx);
    if (host == nullptr) {
        return;
    }
    const std::string url = server().url("/kib");
    auto client = newClient(*host);
    PlainMultiLoop plain(url, kInFlight);
    long oursWarm = 0;
    long oursEnd = 0;
    long plainWarm = 0;
    long plainEnd = 0;
    int failures = 0;
    for (auto _ : state) {
        runOurs(client, url, 10000, kInFlight, &failures);
        oursWarm = residentKib();
        state.SetIterationTime(runOurs(client, url, 90000, kInFlight, &failures));
        oursEnd = residentKib();
        plain.run(10000, failures);
        plainWarm = residentKib();
        plain.run(90000, failures);
        plainEnd = residentKib();
    }
    if (failures != 0) {
        state.SkipWithError((std::to_string(failures) + " requests failed").c_str());
        return;
    }
    // The figure's own comparison: the process's resident memory after the first 10,000 requests is the reference.
    vyn::bench::reportFigure(state, "100,000 requests, resident KiB: after all / after the first 10,000",
                             static_cast<double>(oursEnd), static_cast<double>(oursWarm),
                             static_cast<double>(oursEnd) / static_cast<double>(oursWarm), 1.05, Bound::AtMost);
    state.counters["plain_growth_kib"] = static_cast<double>(plainEnd - plainWarm);
}
BENCHMARK(BM_MemoryOver100000Requests)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

/// Calls `visit` with the folder of each of the process's threads under /proc and its name.
template <typename Visit>
void forEachThread(const Visit& visit) {
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr) {
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(task + "/comm");
        if (std::string name; std::getline(comm, name)) {
            visit(task, name);
        }
    }
    if (tasks != nullptr) {
        closedir(tasks);
    }
}

std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    forEachThread([&names](const std::string&, const std::string& name) { names.push_back(name); });
    return names;
}

/// The voluntary context switches of the thread named `name`: each is one time it slept and woke.
long wakeUpsOf(const std::string& name) {
    long switches = -1;
    forEachThread([&](const std::string& task, const std::string& threadName) {
        if (threadName != name) {
            return;
        }
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                switches = std::stol(line.substr(24));
            }
        }
    });
    return switches;
}

void BM_IdleClientWakeUps(benchmark::State& state) {
    constexpr double kSeconds = 5;
    std::optional<vyn::bench::Nginx> nginx;
    const auto* host = hostOrSkip(state, nginx);
    if (host == nullptr) {
        return;
    }
    const auto before = threadNames();
    auto client = newClient(*host);
    int failures = 0;
    runOurs(client, server().url("/kib"), 100, kInFlight, &failures);
    std::string name;
    for (const auto& candidate : threadNames()) {
        if (candidate.rfind("MHttp-P-", 0) == 0 && std::find(before.begin(), before.end(), candidate) == before.end()) {
            name = candidate;
        }
    }
    if (name.empty() || failures != 0) {
        state.SkipWithError(failures != 0 ? "requests failed" : "the transfer thread was not found");
        return;
    }
    double wakeUps = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last pass settles into its wait
        const long first = wakeUpsOf(name);
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        wakeUps = static_cast<double>(wakeUpsOf(name) - first);
        state.SetIterationTime(kSeconds);
    }
    // The idle wait lasts 30 s: at most one wake-up per 30 s, with no reference to compare.
    const double perWait = wakeUps / (kSeconds / 30.0);
    vyn::bench::reportFigure(state, "idle client, wake-ups of its transfer thread per 30 s", perWait, 0, perWait, 1.0,
                             Bound::AtMost);
    state.counters.erase("plain");
}
BENCHMARK(BM_IdleClientWakeUps)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
