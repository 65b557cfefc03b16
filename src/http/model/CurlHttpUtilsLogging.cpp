#include "http/model/RequestWrapper.h"
#include "vyn/http/CurlHttpUtils.h"
#include "vyn/http/Request.h"

namespace vyn::http {
namespace {

constexpr const char* kMaskedPassword = "*****";
constexpr const char* kHiddenPart = "/[...]";

/// Where the authority of a URL begins and ends; a URL without "://" starts with its authority.
std::pair<std::size_t, std::size_t> authorityOf(const std::string& url) {
    const auto schemeEnd = url.find("://");
    const std::size_t begin = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const std::size_t end = url.find_first_of("/?#", begin);
    return {begin, end == std::string::npos ? url.size() : end};
}

}  // namespace

std::string CurlHttpUtils::maskUrlPassword(const std::string& url) {
    const auto [begin, end] = authorityOf(url);
    const auto at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < begin) {
        return url;
    }
    const auto colon = url.find(':', begin);
    if (colon == std::string::npos || colon > at) {
        return url;
    }
    return url.substr(0, colon + 1) + kMaskedPassword + url.substr(at);
}

std::string CurlHttpUtils::loggableUrl(const std::shared_ptr<Request>& request) {
    if (!request || !request->getOptions()) {
        return "";
    }
    const auto options = request->getOptions();
    if (options->hasRedactionFlag(HttpRequestOptions::REDACT_URL)) {
        return "";
    }
    std::string url = maskUrlPassword(options->url);
    if (options->hasRedactionFlag(HttpRequestOptions::REDACT_URL_PATH)) {
        // Everything after the authority goes: path, query and fragment alike.
        const auto end = authorityOf(url).second;
        if (end < url.size()) {
            url = url.substr(0, end) + kHiddenPart;
        }
    }
    return url;
}

std::string CurlHttpUtils::loggableFilePath(const RequestWrapper& requestWrapper) {
    const auto& request = requestWrapper.request;
    if (!request || !request->getOptions() ||
        request->getOptions()->hasRedactionFlag(HttpRequestOptions::REDACT_FILE_PATH)) {
        return "[...]";
    }
    return requestWrapper.filePath;
}

}  // namespace vyn::http
