#include <charconv>

#include "framework/util/CHandle.h"
#include "http/curl/CurlHttpUtils.h"

namespace vyn::http {
namespace {

using CurlUrlPtr = CHandle<CURLU, curl_url_cleanup>;
using CurlText = CHandle<char, curl_free>;

/// As the easy handle reads CURLOPT_URL: a URL without a scheme is guessed, unknown schemes are parsed too.
CurlUrlPtr parse(const std::string& url) {
    CurlUrlPtr handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(),
                                CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return nullptr;
    }
    return handle;
}

std::string part(const std::string& url, CURLUPart which) {
    const CurlUrlPtr handle = parse(url);
    char* raw = nullptr;
    if (!handle || curl_url_get(handle.get(), which, &raw, 0) != CURLUE_OK) {
        return {};
    }
    CurlText text(raw);
    return text ? std::string(text.get()) : std::string();
}

}  // namespace

std::string CurlHttpUtils::urlHost(const std::string& url) {
    std::string host = part(url, CURLUPART_HOST);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return host;
}

unsigned int CurlHttpUtils::urlPort(const std::string& url) {
    const std::string port = part(url, CURLUPART_PORT);
    unsigned int value = 0;
    std::from_chars(port.data(), port.data() + port.size(), value);
    return value;
}

}  // namespace vyn::http
