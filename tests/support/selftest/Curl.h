/*
 * Performs HTTP requests with libcurl and hands back the transfer's code, statuses, body and
 * headers as one value. Curl keeps one easy handle for its life and sets its options afresh for
 * each request; the free fetch() does the same on a handle of its own. A transfer that fails is
 * reported in Fetched::code, not thrown.
 */
#pragma once

// A plain libcurl client for the fixtures' own tests: they are checked against a real client, not against the
// library that they will test.
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

namespace vyn::test {

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    long connectStatus = 0;  ///< the proxy's answer to CONNECT
    std::string body;
    std::string headers;
};

struct FetchOptions {
    std::string method{};  ///< empty: GET, or POST when there is a body
    std::optional<std::string> body{};
    std::vector<std::string> headers{};
    std::string proxy{};
    std::string proxyCredentials{};  ///< "user:password"
    long proxyAuth = CURLAUTH_BASIC;
    bool tunnel = false;
    std::string trustedPem{};  ///< the only trust anchor when set
};

/// One easy handle; fetching again on it reuses its connection.
class Curl {
public:
    Curl() : handle_(curl_easy_init()) {}
    ~Curl() { curl_easy_cleanup(handle_); }
    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;

    Fetched fetch(const std::string& url, const FetchOptions& options = {}) {
        // Clears the options of the request before but keeps the handle's open connections, which
        // is what lets a second fetch reuse one.
        curl_easy_reset(handle_);
        Fetched result;
        curl_slist* headers = nullptr;
        for (const auto& header : options.headers) {
            headers = curl_slist_append(headers, header.c_str());
        }
        curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle_, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &append);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &result.body);
        curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &append);
        curl_easy_setopt(handle_, CURLOPT_HEADERDATA, &result.headers);
        curl_easy_setopt(handle_, CURLOPT_PROXY, options.proxy.c_str());  // "" means none, whatever the environment
        if (!options.proxyCredentials.empty()) {
            curl_easy_setopt(handle_, CURLOPT_PROXYUSERPWD, options.proxyCredentials.c_str());
            curl_easy_setopt(handle_, CURLOPT_PROXYAUTH, options.proxyAuth);
        }
        curl_easy_setopt(handle_, CURLOPT_HTTPPROXYTUNNEL, options.tunnel ? 1L : 0L);
        if (options.body) {
            // Makes the request a POST. libcurl keeps only the pointer, so the body must live
            // until the transfer ends; the explicit size lets it hold zero bytes.
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, options.body->c_str());
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE, static_cast<long>(options.body->size()));
        }
        if (!options.method.empty()) {
            // Replaces only the method's name in the request; libcurl otherwise goes on as for the
            // GET or POST chosen above.
            curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, options.method.c_str());
        }
        curl_blob trust{const_cast<char*>(options.trustedPem.data()), options.trustedPem.size(), CURL_BLOB_COPY};
        if (!options.trustedPem.empty()) {
            curl_easy_setopt(handle_, CURLOPT_CAINFO_BLOB, &trust);
        }
        // Drops the default CA directory, whose certificates would otherwise count as trust
        // anchors beside the given one.
        curl_easy_setopt(handle_, CURLOPT_CAPATH, nullptr);
        result.code = curl_easy_perform(handle_);
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &result.status);
        curl_easy_getinfo(handle_, CURLINFO_HTTP_CONNECTCODE, &result.connectStatus);
        // libcurl does not copy the header list, so it may be freed only after the transfer.
        curl_slist_free_all(headers);
        return result;
    }

private:
    static size_t append(char* data, size_t size, size_t count, void* target) {
        static_cast<std::string*>(target)->append(data, size * count);
        // Any other count would make libcurl end the transfer with a write error.
        return size * count;
    }

    CURL* handle_;
};

inline Fetched fetch(const std::string& url, const FetchOptions& options = {}) {
    return Curl().fetch(url, options);
}

}  // namespace vyn::test
