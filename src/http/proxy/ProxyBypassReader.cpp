#include "http/proxy/ProxyBypassReader.h"

// GCC 12 reports its own std::regex internals as maybe uninitialised once sanitizers change the inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

#include "framework/util/Ascii.h"
#include "platform/logger/Log.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.http");

constexpr const char* kBypassDelimiters = "; ,";
constexpr const char* kLocalToken = "<local>";
// std::regex recurses once per character it matches; no DNS name is longer than this, and a longer host would
// only risk the stack.
constexpr std::size_t kMaxPatternHostLength = 255;

std::string trimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

/// The bypass name as an ECMAScript pattern: dots are literal, each '*' is any run of characters.
std::string wildcardPattern(std::string token) {
    replaceAll(token, ".", "\\.");
    replaceAll(token, "*", ".*");
    return token;
}

bool matchesPattern(const std::string& token, const std::string& host) {
    if (host.size() > kMaxPatternHostLength) {
        return false;
    }
    const std::string pattern = wildcardPattern(token);
    try {
        if (std::regex_match(host, std::regex(pattern, std::regex::ECMAScript))) {
            VYN_LOG_INFO(kLogger) << "Host: " << log::pii(host) << ", matched token: " << log::pii(pattern);
            return true;
        }
    } catch (const std::exception&) {
        VYN_LOG_WARNING(kLogger) << "Regex failed: " << log::pii(pattern);
    }
    return false;
}

bool tokenMatches(const std::string& rawToken, const std::string& host, bool hostHasDot) {
    const std::string token = ascii::toLower(trimBlanks(rawToken));
    if (token == kLocalToken && !hostHasDot) {
        return true;
    }
    return isLegacyWildcardMatch(token, host) || matchesPattern(token, host);
}

}  // namespace

void tokenize(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters) {
    std::size_t start = text.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        const std::size_t end = text.find_first_of(delimiters, start);
        tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? end : text.find_first_not_of(delimiters, end);
    }
}

bool isLegacyWildcardMatch(const std::string& token, const std::string& host) {
    if (token.empty() || token.size() >= host.size() || !host.ends_with(token)) {
        return false;
    }
    const std::size_t position = host.size() - token.size();
    if (host[position - 1] != '.') {
        return false;
    }
    VYN_LOG_DEBUG(kLogger) << "Match found comparing token: \"" << log::pii(token) << "\" and hostname: \""
                           << log::pii(host) << "\" at position: " << position;
    return true;
}

ProxyBypassReader::ProxyBypassReader(std::string bypassList) : bypassList_(std::move(bypassList)) {
    tokenize(bypassList_, tokens_, kBypassDelimiters);
}

bool ProxyBypassReader::isProxyRequired(std::string host) {
    if (host.empty()) {
        VYN_LOG_WARNING(kLogger) << "Hostname is empty, default to using the proxy";
        return true;
    }
    if (tokens_.empty()) {
        VYN_LOG_INFO(kLogger) << "Bypass List is empty, default to using the proxy";
        return true;
    }
    host = ascii::toLower(host);
    const bool hostHasDot = host.find('.') != std::string::npos;
    bool matched = false;
    for (const auto& token : tokens_) {
        if (tokenMatches(token, host, hostHasDot)) {
            matched = true;
            break;
        }
    }
    const bool proxyRequired = !matched;
    VYN_LOG_DEBUG(kLogger) << "proxyRequired: " << proxyRequired;
    return proxyRequired;
}

std::vector<std::string> ProxyBypassReader::getBypassListTokens() {
    return tokens_;
}

void ProxyBypassReader::parseBypassList() {
    tokenize(bypassList_, tokens_, kBypassDelimiters);
}

}  // namespace vyn::http
