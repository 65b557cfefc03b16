// Large bodies into memory and to or from files, through the basic client and through plain libcurl, each transfer
// in a child process of its own so that its peak memory is its own.
#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include "BenchFigure.h"
#include "http/NginxBench.h"
#include "support/TempDir.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"

namespace {

using vyn::bench::Bound;
using vyn::bench::ChildMeasure;
using vyn::bench::kMiB;
using vyn::bench::measureInChild;
using vyn::http::HttpClientResult;

// Every file figure is the difference between these two sizes, 240 MiB, so that costs which do not
// depend on the size cancel out.
constexpr std::size_t kSmall = 16 * 1024 * 1024;
constexpr std::size_t kLarge = 256 * 1024 * 1024;

// Any size other than `kLarge` gets the small path, so callers may pass only the two constants.
std::string sizePath(std::size_t size) {
    return size == kLarge ? "/256m" : "/16m";
}

/// Waits for the one outcome of an asynchronous request.
class WaitingListener : public vyn::http::HttpClientListener {
public:
    // A promise takes one value, and a second would throw, so each request needs a listener of its
    // own.
    void onFailure(unsigned int, HttpClientResult::Result) override { done_.set_value(false); }
    void onResponse(unsigned int, vyn::http::Response& response) override {
        done_.set_value(response.code == 200 || response.code == 204);
    }
    void onProgress(unsigned int, vyn::http::ProgressData) override {}
    // Blocks without a timeout until an outcome arrives. It may be called once only, as a promise
    // gives out its future once.
    bool wait() { return done_.get_future().get(); }

private:
    std::promise<bool> done_;
};

// The client is made and destroyed within the call, so its own memory and start-up belong to the
// child that is measured.
bool oursIntoMemory(const vyn::bench::Nginx& nginx, std::size_t size) {
    vyn::bench::Client client(nginx.caFile);
    vyn::http::Response response;
    return client.client->execute(std::make_shared<vyn::http::Request>(nginx.url(sizePath(size))), response) ==
               HttpClientResult::SUCCESS &&
           response.body.size() == size;
}

bool plainIntoMemory(const vyn::bench::Nginx& nginx, std::size_t size) {
    vyn::bench::CurlPtr handle(curl_easy_init());
    std::string body;
    const std::string url = nginx.url(sizePath(size));
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, vyn::bench::appendToString);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
    // libcurl reports CURLE_OK for an HTTP error page too; the size comparison is what rejects
    // one.
    return curl_easy_perform(handle.get()) == CURLE_OK && body.size() == size;
}

/// A file transfer through the client: a download to `path`, or an upload of it.
bool oursWithFile(const vyn::bench::Nginx& nginx, std::size_t size, const std::string& path, bool upload) {
    vyn::bench::Client client(nginx.caFile);
    auto request = std::make_shared<vyn::http::Request>(nginx.url(upload ? "/upload" : sizePath(size)));
    auto listener = std::make_shared<WaitingListener>();
    request->setListener(listener);
    unsigned int id = 0;
    const auto submitted =
        upload ? client.client->uploadAsync(request, id, path) : client.client->downloadAsync(request, id, path);
    // Waits only if the request was accepted, since a refused one might never reach the listener
    // and the wait has no end of its own. `client` is declared first and so outlives the wait.
    return submitted == vyn::http::HttpClientError::SUCCESS && listener->wait();
}

// `fread` answers whole items while libcurl expects bytes. The two agree because libcurl passes an
// item size of 1. At the end of the file the answer is 0, which ends the upload.
std::size_t readFromFile(char* buffer, std::size_t size, std::size_t count, void* file) {
    return std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}

bool plainWithFile(const vyn::bench::Nginx& nginx, std::size_t size, const std::string& path, bool upload) {
    vyn::bench::CurlPtr handle(curl_easy_init());
    vyn::CHandle<std::FILE, std::fclose> file(std::fopen(path.c_str(), upload ? "rb" : "wb"));
    if (!file) {
        return false;
    }
    const std::string url = nginx.url(upload ? "/upload" : sizePath(size));
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    if (upload) {
        curl_easy_setopt(handle.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle.get(), CURLOPT_READFUNCTION, readFromFile);
        curl_easy_setopt(handle.get(), CURLOPT_READDATA, file.get());
        // Giving the size beforehand lets libcurl announce the length instead of sending the body
        // in chunks. The cast matters: the option is read from variadic arguments as a
        // `curl_off_t`.
        curl_easy_setopt(handle.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    } else {
        // `fwrite` already has the form of a write callback. If it writes less than it was given,
        // libcurl fails the transfer.
        curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, std::fwrite);
        curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, file.get());
    }
    long status = 0;
    // The status must be checked as well, because a refused upload still counts as a completed
    // transfer for libcurl.
    const bool done = curl_easy_perform(handle.get()) == CURLE_OK &&
                      curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK;
    return done && (status == 200 || status == 204);
}

/// Adds one child's measure to a running total, or marks the run failed.
void add(const ChildMeasure& measure, double& seconds, double& peak, bool& ok) {
    // One failure stays for the whole run; callers then drop the figure, so the totals of a failed
    // run are not used. Times add up while peaks keep the highest: 0.4 s and 0.5 s give 0.9 s, but
    // 260 and 270 MiB give 270.
    ok = ok && measure.ok;
    seconds += measure.seconds;
    peak = std::max(peak, measure.peakGrowthBytes);
}

void BM_BodyIntoMemoryTime(benchmark::State& state) {
    const auto nginx = vyn::bench::nginxOrSkip(state);
    if (!nginx) {
        return;
    }
    double ours = 0;
    double plain = 0;
    double peak = 0;
    bool ok = true;
    for (auto _ : state) {
        // Plain and ours take turns in each iteration, so a slow spell of the machine is likelier
        // to touch both sides than one.
        const auto plainMeasure = measureInChild([&] { return plainIntoMemory(*nginx, kLarge); });
        const auto oursMeasure = measureInChild([&] { return oursIntoMemory(*nginx, kLarge); });
        add(plainMeasure, plain, peak, ok);
        add(oursMeasure, ours, peak, ok);
        state.SetIterationTime(oursMeasure.seconds);
    }
    if (!ok) {
        state.SkipWithError("a transfer failed");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    // Plain is divided by ours here, so a higher ratio is better and the limit is a floor: 1.0 s
    // against 0.5 s gives 2.0 and passes 1.8. Both totals cover the same iterations, so their
    // ratio is that of the means.
    vyn::bench::reportFigure(state, "256 MiB into memory, s: plain libcurl appending to a string / ours", ours / n,
                             plain / n, plain / ours, 1.8, Bound::AtLeast);
}
BENCHMARK(BM_BodyIntoMemoryTime)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BodyIntoMemoryPeak(benchmark::State& state) {
    const auto nginx = vyn::bench::nginxOrSkip(state);
    if (!nginx) {
        return;
    }
    double ours = 0;
    double plain = 0;
    double unused = 0;
    bool ok = true;
    for (auto _ : state) {
        const auto plainMeasure = measureInChild([&] { return plainIntoMemory(*nginx, kLarge); });
        const auto oursMeasure = measureInChild([&] { return oursIntoMemory(*nginx, kLarge); });
        // The totals change places compared with the time benchmark: here the seconds go to
        // `unused`, and each side keeps its own highest peak.
        add(plainMeasure, unused, plain, ok);
        add(oursMeasure, unused, ours, ok);
        state.SetIterationTime(oursMeasure.seconds);
    }
    if (!ok) {
        state.SkipWithError("a transfer failed");
        return;
    }
    // Bounded against the body's size and not against plain, whose peak is only shown. A limit of
    // 1.2 allows 307.2 MiB for the 256 MiB body.
    vyn::bench::reportFigure(state, "256 MiB into memory, peak MiB: ours / body", ours / kMiB, plain / kMiB,
                             ours / static_cast<double>(kLarge), 1.2, Bound::AtMost);
}
BENCHMARK(BM_BodyIntoMemoryPeak)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

/// The peak memory that 240 MiB more of a file transfer adds, per byte added: a transfer that streams adds none.
void fileGrowth(benchmark::State& state, bool upload) {
    const auto nginx = vyn::bench::nginxOrSkip(state);
    if (!nginx) {
        return;
    }
    vyn::test::TempDir dir("vyn-bench");
    const auto pathOf = [&](std::size_t size) { return (dir.path() / std::to_string(size)).string(); };
    // An upload needs its source files before the first child starts; a download creates its own.
    if (upload) {
        for (std::size_t size : {kSmall, kLarge}) {
            const int fd = ::open(pathOf(size).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
            // Extending an empty file this way gives it its length without writing data; it reads
            // back as zeros.
            const bool sized = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
            if (fd >= 0) {
                ::close(fd);
            }
            if (!sized) {
                state.SkipWithError("the upload files could not be made");
                return;
            }
        }
    }
    // Starts far below zero so that the first iteration replaces it. The large transfer's peak can
    // come out slightly under the small one's, and a start at 0 would hide that.
    double oursGrowth = -kMiB * 1024;
    double plainGrowth = -kMiB * 1024;
    bool ok = true;
    for (auto _ : state) {
        // Fresh for each iteration, so each cell holds the peak of a single child and the
        // subtraction below compares runs of the same iteration.
        double peak[2][2] = {};  // [ours, plain][small, large]
        double seconds = 0;
        for (int large = 0; large < 2; ++large) {
            const std::size_t size = large ? kLarge : kSmall;
            const auto plain = measureInChild([&] { return plainWithFile(*nginx, size, pathOf(size), upload); });
            const auto ours = measureInChild([&] { return oursWithFile(*nginx, size, pathOf(size), upload); });
            add(plain, seconds, peak[1][large], ok);
            add(ours, seconds, peak[0][large], ok);
            // Only the large transfer of ours gives the iteration its time; `seconds` is there
            // because `add` needs somewhere to put the times.
            if (large) {
                state.SetIterationTime(ours.seconds);
            }
        }
        // Keeps the worst growth of any iteration. Peaks of 9 MiB for the small file and 10 MiB
        // for the large one give 1 MiB.
        oursGrowth = std::max(oursGrowth, peak[0][1] - peak[0][0]);
        plainGrowth = std::max(plainGrowth, peak[1][1] - peak[1][0]);
    }
    if (!ok) {
        state.SkipWithError("a transfer failed");
        return;
    }
    // With 240 MiB added, the limit of 0.01 allows 2.4 MiB of growth; 1 MiB gives about 0.004. A
    // negative growth counts as 0 in the ratio, while the "ours" counter still shows it as
    // measured.
    const double added = static_cast<double>(kLarge - kSmall);
    vyn::bench::reportFigure(state,
                             upload ? "upload from a file, 16 to 256 MiB, added peak MiB: ours / added size"
                                    : "download to a file, 16 to 256 MiB, added peak MiB: ours / added size",
                             oursGrowth / kMiB, plainGrowth / kMiB, std::max(0.0, oursGrowth) / added, 0.01,
                             Bound::AtMost);
}

void BM_DownloadToFileMemory(benchmark::State& state) {
    fileGrowth(state, false);
}
// Each iteration runs four transfers, two sizes on two sides, so two iterations make eight
// children.
BENCHMARK(BM_DownloadToFileMemory)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_UploadFromFileMemory(benchmark::State& state) {
    fileGrowth(state, true);
}
BENCHMARK(BM_UploadFromFileMemory)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
