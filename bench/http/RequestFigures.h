#pragma once

// The basic client's two request figures, for any basic client against the nginx of scripts/bench over HTTPS: a
// 1 KiB GET on a kept connection, and a GET on a new TLS connection, each beside a reused easy handle that trusts the
// bench's issuer. compare() measures the sides in interleaved blocks.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "Compare.h"
#include "http/NginxBench.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"

namespace vyn::bench {

/// A GET that must answer 200 with `size` bytes; "Connection: close" makes it open and verify a connection of its
/// own.
inline bool clientGet(http::BasicHttpClient& client, const std::string& url, std::size_t size, bool closeAfter) {
    auto request = std::make_shared<http::Request>(url);
    if (closeAfter) {
        request->getOptions()->headers->emplace_back("Connection", "close");
    }
    http::Response response;
    return client.execute(request, response) == http::HttpClientResult::SUCCESS && response.code == 200 &&
           response.body.size() == size;
}

/// A plain easy handle as a user keeps one for a server: reused for every request, trusting the bench's issuer
/// through CURLOPT_CAINFO, so that libcurl keeps the loaded store in its CA cache.
struct PlainHandle {
    PlainHandle(const std::string& url, const std::string& caFile) : handle(curl_easy_init()) {
        curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle.get(), CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, appendToString);
        curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
    }

    bool get(std::size_t size) {
        body.clear();
        return curl_easy_perform(handle.get()) == CURLE_OK && body.size() == size;
    }

    CurlPtr handle;
    std::string body;
};

/// `who` begins the figure's words, such as "factory client: ".
inline void keptConnectionFigure(benchmark::State& state, const Nginx& nginx, http::BasicHttpClient& client,
                                 const std::string& who) {
    const std::string url = nginx.tlsUrl("/1k");
    PlainHandle plain(url, nginx.caFile);
    compare(
        state, [&] { return clientGet(client, url, 1024, false); }, [&] { return plain.get(1024); },
        {.what = who + "1 KiB HTTPS GET on a kept connection",
         .unit = "us",
         .comparison = "ours / reused easy handle",
         .limit = 1.15,
         .instructionLimit = 1.2,
         .memoryShareLimit = 0.1},
        200);
}

inline void newTlsConnectionFigure(benchmark::State& state, const Nginx& nginx, http::BasicHttpClient& client,
                                   const std::string& who) {
    const std::string url = nginx.tlsUrl("/1k");
    PlainHandle plain(url, nginx.caFile);
    CHandle<curl_slist, curl_slist_free_all> headers(curl_slist_append(nullptr, "Connection: close"));
    curl_easy_setopt(plain.handle.get(), CURLOPT_HTTPHEADER, headers.get());
    compare(
        state, [&] { return clientGet(client, url, 1024, true); }, [&] { return plain.get(1024); },
        {.what = who + "GET on a new TLS connection",
         .unit = "us",
         .comparison = "ours / reused easy handle",
         .limit = 1.25,
         .instructionLimit = 1.25},
        20);
}

}  // namespace vyn::bench
