// The basic client's figures for a client as a host makes it: built by the factory, verifying the server through the
// certificate verifiers against the bench's issuer, and reporting its outcomes to the process-wide event observer.
// Beside it, plain libcurl, against the nginx of scripts/bench.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "Compare.h"
#include "http/NginxBench.h"
#include "netutils/BenchHost.h"
#include "vyn/cert/IgnoreInvalidCertConditionPolicy.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"
#include "vyn/netutils/NetUtilsFactory.h"

namespace {

using vyn::bench::Bound;
using vyn::bench::compare;
using vyn::http::HttpClientResult;

/// A factory client in the bench's host process; null when the library could not start.
std::shared_ptr<vyn::http::BasicHttpClient> factoryClient(const vyn::bench::Nginx& nginx) {
    if (!vyn::bench::BenchHost::get(nginx.caFile).ready) {
        return nullptr;
    }
    auto client = vyn::netutils::NetUtilsFactory().createBasicHttpClient();
    // The bench's certificate names no revocation list and no responder, as a host's test server seldom does; without
    // this policy every handshake would fail on revocation that cannot be checked, not on the chain.
    client->addPolicy(vyn::cert::IgnoreInvalidCertConditionPolicy::IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS_POLICY);
    return client;
}

bool oursGet(vyn::http::BasicHttpClient& client, const std::string& url, std::size_t size, bool closeAfter) {
    auto request = std::make_shared<vyn::http::Request>(url);
    if (closeAfter) {
        request->getOptions()->headers->emplace_back("Connection", "close");
    }
    vyn::http::Response response;
    return client.execute(request, response) == HttpClientResult::SUCCESS && response.code == 200 &&
           response.body.size() == size;
}

void BM_FactoryKeptConnectionGet(benchmark::State& state) {
    const auto nginx = vyn::bench::nginxOrSkip(state);
    if (!nginx) {
        return;
    }
    const auto client = factoryClient(*nginx);
    if (!client) {
        state.SkipWithError("GlobalInit failed");
        return;
    }
    const std::string url = nginx->url("/1k");
    vyn::bench::CurlPtr handle(curl_easy_init());
    std::string body;
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, vyn::bench::appendToString);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
    const auto plain = [&] {
        body.clear();
        return curl_easy_perform(handle.get()) == CURLE_OK && body.size() == 1024;
    };
    compare(
        state, [&] { return oursGet(*client, url, 1024, false); }, plain,
        "factory client: 1 KiB GET on a kept connection, us: ours / reused easy handle", 1.25, Bound::AtMost, false);
}
BENCHMARK(BM_FactoryKeptConnectionGet)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_FactoryNewTlsConnectionGet(benchmark::State& state) {
    const auto nginx = vyn::bench::nginxOrSkip(state);
    if (!nginx) {
        return;
    }
    const auto client = factoryClient(*nginx);
    if (!client) {
        state.SkipWithError("GlobalInit failed");
        return;
    }
    const std::string url = nginx->tlsUrl("/1k");
    // libcurl as a host uses it when it adds its own issuer: the default CA bundle and path stay in force.
    vyn::bench::CurlPtr handle(curl_easy_init());
    std::string body;
    vyn::CHandle<curl_slist, curl_slist_free_all> headers(curl_slist_append(nullptr, "Connection: close"));
    std::string caFile = nginx->caFile;
    const auto plain = [&] {
        body.clear();
        curl_easy_reset(handle.get());
        curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle.get(), CURLOPT_SSL_CTX_FUNCTION, vyn::bench::addBenchIssuer);
        curl_easy_setopt(handle.get(), CURLOPT_SSL_CTX_DATA, caFile.data());
        curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, vyn::bench::appendToString);
        curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
        return curl_easy_perform(handle.get()) == CURLE_OK && body.size() == 1024;
    };
    compare(
        state, [&] { return oursGet(*client, url, 1024, true); }, plain,
        "factory client: GET on a new TLS connection, us: libcurl with its default CA settings / ours", 3.0,
        Bound::AtLeast, true);
}
BENCHMARK(BM_FactoryNewTlsConnectionGet)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
