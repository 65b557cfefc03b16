#pragma once

// The basic client's two request figures, for any basic client against the nginx of scripts/bench: a 1 KiB GET on a
// kept connection beside a reused easy handle, and a GET on a new TLS connection beside libcurl with its default CA
// settings. Each side is timed alternately by compare().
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

/// `who` begins the figure's words, such as "factory client: ".
inline void keptConnectionFigure(benchmark::State& state, const Nginx& nginx, http::BasicHttpClient& client,
                                 const std::string& who) {
    const std::string url = nginx.url("/1k");
    CurlPtr handle(curl_easy_init());
    std::string body;
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, appendToString);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
    const auto plain = [&] {
        body.clear();
        return curl_easy_perform(handle.get()) == CURLE_OK && body.size() == 1024;
    };
    compare(
        state, [&] { return clientGet(client, url, 1024, false); }, plain,
        who + "1 KiB GET on a kept connection, us: ours / reused easy handle", 1.25, Bound::AtMost, false);
}

inline void newTlsConnectionFigure(benchmark::State& state, const Nginx& nginx, http::BasicHttpClient& client,
                                   const std::string& who) {
    const std::string url = nginx.tlsUrl("/1k");
    // libcurl as a host uses it when it adds its own issuer: the default CA bundle and path stay in force.
    CurlPtr handle(curl_easy_init());
    std::string body;
    CHandle<curl_slist, curl_slist_free_all> headers(curl_slist_append(nullptr, "Connection: close"));
    std::string caFile = nginx.caFile;
    const auto plain = [&] {
        body.clear();
        curl_easy_reset(handle.get());
        curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle.get(), CURLOPT_SSL_CTX_FUNCTION, addBenchIssuer);
        curl_easy_setopt(handle.get(), CURLOPT_SSL_CTX_DATA, caFile.data());
        curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, appendToString);
        curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
        return curl_easy_perform(handle.get()) == CURLE_OK && body.size() == 1024;
    };
    compare(
        state, [&] { return clientGet(client, url, 1024, true); }, plain,
        who + "GET on a new TLS connection, us: libcurl with its default CA settings / ours", 3.0, Bound::AtLeast,
        true);
}

}  // namespace vyn::bench
