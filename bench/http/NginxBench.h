#pragma once

// What the HTTP benchmarks share: the nginx that scripts/bench starts on loopback, the basic client as a host builds
// it, plain libcurl beside it, and measures taken in a child process so that each starts from a fresh heap.
//
// scripts/bench hands the server over in the environment:
//   VYN_BENCH_NGINX_PORT      plain HTTP, kept connections
//   VYN_BENCH_NGINX_TLS_PORT  HTTPS with a certificate for "localhost"
//   VYN_BENCH_NGINX_CA        that certificate's issuer, as a PEM file
// It serves /1k, /16m and /256m (bodies of those sizes) and takes uploads to /upload.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/util/CHandle.h"
#include "http/client/BasicHttpClientImpl.h"
#include "vyn/framework/ThreadPool.h"
#include "vyn/http/CertVerifier.h"
#include "vyn/http/EdgeTransformer.h"
#include "vyn/http/HttpNetworkEventReporter.h"

namespace vyn::bench {

struct Nginx {
    int port = 0;
    int tlsPort = 0;
    std::string caFile;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    std::string tlsUrl(const std::string& path) const { return "https://localhost:" + std::to_string(tlsPort) + path; }
};

/// The server from the environment; without it the benchmark is skipped with a message, and nullopt returned.
inline std::optional<Nginx> nginxOrSkip(benchmark::State& state) {
    const char* port = std::getenv("VYN_BENCH_NGINX_PORT");
    const char* tlsPort = std::getenv("VYN_BENCH_NGINX_TLS_PORT");
    const char* ca = std::getenv("VYN_BENCH_NGINX_CA");
    if (port == nullptr || tlsPort == nullptr || ca == nullptr) {
        state.SkipWithError("no nginx: VYN_BENCH_NGINX_PORT, _TLS_PORT and _CA are unset; scripts/bench sets them");
        return std::nullopt;
    }
    return Nginx{std::atoi(port), std::atoi(tlsPort), ca};
}

// ---------------------------------------------------------------------------------------------------------------
// The basic client, with stand-ins for what the layers above would give it.

/// Verifies the server's chain against the bench's own issuer with OpenSSL's chain check, as a real verifier does
/// before its own rules.
class ChainCheckingVerifier : public http::CertVerifier {
public:
    explicit ChainCheckingVerifier(const std::string& caFile) : trusted_(X509_STORE_new()) {
        if (std::FILE* file = std::fopen(caFile.c_str(), "r")) {
            CHandle<X509, X509_free> ca(PEM_read_X509(file, nullptr, nullptr, nullptr));
            std::fclose(file);
            if (ca) {
                X509_STORE_add_cert(trusted_.get(), ca.get());
            }
        }
    }

    using Strings = std::vector<std::string>;
    bool verifyCertificate(X509_STORE_CTX* c, const std::string&, const std::string&, const Strings&,
                           const std::string&) override {
        return check(c);
    }
    bool verifyCertificate(X509_STORE_CTX* c, const std::string&, const std::string&, const Strings&) override {
        return check(c);
    }
    bool verifyCertificate(X509_STORE_CTX* c, const std::string&, const Strings&, const std::string&) override {
        return check(c);
    }
    bool verifyCertificate(X509_STORE_CTX* c, const Strings&, const std::string&) override { return check(c); }
    bool verifyCertificate(X509_STORE_CTX* c, const std::string&, const Strings&) override { return check(c); }
    bool verifyCertificate(X509_STORE_CTX* c, const Strings&) override { return check(c); }
    bool verifyCertificate(X509_STORE_CTX* c, const std::string&, const std::string&) override { return check(c); }
    bool verifyCertificate(X509_STORE_CTX* c, const std::string&) override { return check(c); }
    bool verifyCertificate(X509*, const std::string&, const std::string&, const Strings&, const std::string&) override {
        return false;
    }
    bool verifyCertificate(X509*, const std::string&, const std::string&, const Strings&) override { return false; }
    bool verifyCertificate(X509*, const std::string&, const Strings&, const std::string&) override { return false; }
    bool verifyCertificate(X509*, const Strings&, const std::string&) override { return false; }
    bool verifyCertificate(X509*, const std::string&, const Strings&) override { return false; }
    bool verifyCertificate(X509*, const Strings&) override { return false; }
    bool verifyCertificate(X509*, const std::string&, const std::string&) override { return false; }
    bool verifyCertificate(X509*, const std::string&) override { return false; }

private:
    bool check(X509_STORE_CTX* presented) {
        CHandle<X509_STORE_CTX, X509_STORE_CTX_free> own(X509_STORE_CTX_new());
        if (!own || X509_STORE_CTX_init(own.get(), trusted_.get(), X509_STORE_CTX_get0_cert(presented),
                                        X509_STORE_CTX_get0_untrusted(presented)) != 1) {
            return false;
        }
        return X509_verify_cert(own.get()) == 1;
    }

    CHandle<X509_STORE, X509_STORE_free> trusted_;
};

class QuietReporter : public http::HttpNetworkEventReporter {
public:
    void hintNetworkInterfaceMightHaveDropped(const std::string&) override {}
    void hintNetworkStackNotReady(const std::string&) override {}
    void hintNetworkIsInUse(const std::string&) override {}
    void edgeInfrastructureEvent(const std::string&, const std::string&) override {}
};

/// Rewrites nothing: the client's edge policy is to go directly.
class DirectTransformer : public http::EdgeTransformer {
public:
    using Result = TransformRequestResult::Result;
    Result transformRequest(std::shared_ptr<http::HttpRequestData>) override { return TransformRequestResult::SUCCESS; }
    Result transformRequestUsingRequestOAuthToken(std::shared_ptr<http::HttpRequestData>) override {
        return TransformRequestResult::SUCCESS;
    }
    Result transformRequestUsingXEdgeAuth(std::shared_ptr<http::HttpRequestData>) override {
        return TransformRequestResult::SUCCESS;
    }
    Result transformRequestUsingEdgeTokenAndSelvoCookie(std::shared_ptr<http::HttpRequestData>) override {
        return TransformRequestResult::SUCCESS;
    }
    Result removeTransformedCookies(http::Response&, const std::string&) override {
        return TransformRequestResult::SUCCESS;
    }
    bool isRequestTransformed(const http::RequestWrapper&) const override { return false; }
};

/// A basic client as a host builds one, with a small pool of its own.
struct Client {
    explicit Client(const std::string& caFile)
        : pool(std::make_shared<vyn::ThreadPool>(1, 1, "AsyncHttpReq", 30)),
          client(http::BasicHttpClientImpl::buildBasicHttpClientImpl(std::make_shared<DirectTransformer>(),
                                                                     std::make_shared<ChainCheckingVerifier>(caFile),
                                                                     pool, std::make_shared<QuietReporter>())) {}

    std::shared_ptr<vyn::ThreadPool> pool;
    std::shared_ptr<http::BasicHttpClientImpl> client;
};

// ---------------------------------------------------------------------------------------------------------------
// Plain libcurl.

using CurlPtr = CHandle<CURL, curl_easy_cleanup>;

inline std::size_t appendToString(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// ---------------------------------------------------------------------------------------------------------------
// Measures in a child process.

struct ChildMeasure {
    bool ok = false;
    double seconds = 0;
    /// The rise of the resident set's high-water mark over what the child held when `work` began.
    double peakGrowthBytes = 0;
};

inline long residentBytes() {
    long pages = 0;
    long resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

/// Runs `work` in a forked child and answers how long it took and how far it raised the child's peak memory.
/// `work` answers whether it did what it should; it must not need threads that the parent started.
inline ChildMeasure measureInChild(const std::function<bool()>& work) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // A benchmark program that is ended abruptly takes its measuring child with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(1);
        }
        close(pipeEnds[0]);
        // The high-water mark so far is the parent's, inherited; start it afresh at what the child holds now.
        if (std::FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", reset);
            std::fclose(reset);
        }
        const long before = residentBytes();
        const auto start = std::chrono::steady_clock::now();
        ChildMeasure measure;
        measure.ok = work();
        measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        measure.peakGrowthBytes = static_cast<double>(usage.ru_maxrss) * 1024.0 - static_cast<double>(before);
        const bool written = write(pipeEnds[1], &measure, sizeof measure) == static_cast<ssize_t>(sizeof measure);
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    ChildMeasure measure;
    if (child < 0 || read(pipeEnds[0], &measure, sizeof measure) != static_cast<ssize_t>(sizeof measure)) {
        measure = {};
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0) {
        waitpid(child, &status, 0);
    }
    return measure;
}

constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace vyn::bench
