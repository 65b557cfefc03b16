// A small GET on a kept connection and a GET on a new TLS connection, each through the basic client and through
// plain libcurl in turn, against the nginx of scripts/bench.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "Compare.h"
#include "http/NginxBench.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"

namespace {

using vyn::bench::Bound;
using vyn::bench::compare;
using vyn::http::HttpClientResult;

bool oursGet(vyn::bench::Client& client, const std::string& url, std::size_t size, bool closeAfter = false) {
    auto request = std::make_shared<vyn::http::Request>(url);
    if (closeAfter) {
        request->getOptions()->headers->emplace_back("Connection", "close");
    }
    vyn::http::Response response;
    return client.client->execute(request, response) == HttpClientResult::SUCCESS && response.code == 200 &&
           response.body.size() == size;
}

void BM_KeptConnectionGet(benchmark::State& state) {
    const auto nginx = vyn::bench::nginxOrSkip(state);
    if (!nginx) {
        return;
    }
    const std::string url = nginx->url("/1k");
    vyn::bench::Client client(nginx->caFile);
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
        state, [&] { return oursGet(client, url, 1024); }, plain,
        "1 KiB GET on a kept connection, us: ours / reused easy handle", 1.25, Bound::AtMost, false);
}
BENCHMARK(BM_KeptConnectionGet)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_NewTlsConnectionGet(benchmark::State& state) {
    const auto nginx = vyn::bench::nginxOrSkip(state);
    if (!nginx) {
        return;
    }
    const std::string url = nginx->tlsUrl("/1k");
    vyn::bench::Client client(nginx->caFile);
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
        state, [&] { return oursGet(client, url, 1024, true); }, plain,
        "GET on a new TLS connection, us: libcurl with its default CA settings / ours", 3.0, Bound::AtLeast, true);
}
BENCHMARK(BM_NewTlsConnectionGet)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
