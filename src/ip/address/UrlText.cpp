#include "ip/address/UrlText.h"

namespace vyn::ip::urltext {

namespace {
constexpr std::string_view kSchemeSeparator = "://";
}  // namespace

std::string protocolOf(const std::string& url) {
    const auto separator = url.find(kSchemeSeparator);
    if (separator == std::string::npos || separator == 0) {
        return "";
    }
    return url.substr(0, separator);
}

std::size_t hostStartOf(const std::string& url) {
    const auto separator = url.find(kSchemeSeparator);
    return separator == std::string::npos ? 0 : separator + kSchemeSeparator.size();
}

std::string requestOf(const std::string& url) {
    const auto start = hostStartOf(url);
    if (start >= url.size()) {
        return "";
    }
    const auto slash = url.find('/', start);
    if (slash == std::string::npos) {
        return "";
    }
    return url.substr(slash);
}

}  // namespace vyn::ip::urltext
