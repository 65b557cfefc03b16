#include "http/proxy/ProxyBypassReader.h"

#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "framework/util/Ascii.h"
#include "platform/logger/Log.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.http");

constexpr const char* kBypassDelimiters = "; ,";
constexpr const char* kLocalToken = "<local>";
// The characters that mean more than themselves in a pattern; a token without them is a name with wildcards.
constexpr std::string_view kPatternCharacters = "^$\\+?()[]{}|\r\n";

std::string trimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

/// The bypass name as an ECMAScript pattern: dots are literal, each '*' is any run of characters.
std::string wildcardPattern(const std::string& token) {
    std::string pattern;
    pattern.reserve(token.size() + token.size() / 2);
    for (const char c : token) {
        if (c == '.') {
            pattern += "\\.";
        } else if (c == '*') {
            pattern += ".*";
        } else {
            pattern += c;
        }
    }
    return pattern;
}

/// The first occurrence of `needle` in `text` at or after `from`, in time linear in both (Knuth, Morris and Pratt),
/// so that no token and no host can make a decision slow.
std::size_t findLinear(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) {
        return from;
    }
    std::vector<std::size_t> border(needle.size(), 0);
    for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k]) {
            k = border[k - 1];
        }
        if (needle[i] == needle[k]) {
            ++k;
        }
        border[i] = k;
    }
    for (std::size_t i = from, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != needle[k]) {
            k = border[k - 1];
        }
        if (text[i] == needle[k]) {
            ++k;
        }
        if (k == needle.size()) {
            return i + 1 - k;
        }
    }
    return std::string_view::npos;
}

/// The whole-host match of a token made of plain characters and '*', where each '*' stands for any run of characters
/// but a line end, as it would in the token's pattern. Taking each piece between stars at its first place is enough:
/// a later place only leaves less room for the pieces after it.
bool matchesWildcards(std::string_view token, std::string_view host) {
    const auto firstStar = token.find('*');
    if (firstStar == std::string_view::npos) {
        return token == host;
    }
    if (host.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    const auto lastStar = token.rfind('*');
    const std::string_view head = token.substr(0, firstStar);
    const std::string_view tail = token.substr(lastStar + 1);
    if (host.size() < head.size() + tail.size() || !host.starts_with(head) || !host.ends_with(tail)) {
        return false;
    }
    const std::string_view middle = host.substr(head.size(), host.size() - head.size() - tail.size());
    std::size_t at = 0;
    for (std::size_t start = firstStar + 1; start <= lastStar;) {
        const auto star = token.find('*', start);
        const std::string_view piece = token.substr(start, star - start);
        at = findLinear(middle, piece, at);
        if (at == std::string_view::npos) {
            return false;
        }
        at += piece.size();
        start = star + 1;
    }
    return true;
}

/// The pattern with each '.' that stands for a character written as the class it means: any character but a line end.
/// RE2's own '.' also matches a carriage return, which an ECMAScript '.' does not.
std::string withLineEndsExcluded(const std::string& pattern) {
    std::string written;
    written.reserve(pattern.size());
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            written += c;
            written += pattern[++i];
            continue;
        }
        if (c == '.' && !inClass) {
            written += "[^\\n\\r]";
            continue;
        }
        inClass = inClass ? c != ']' : c == '[';
        written += c;
    }
    return written;
}

/// Any other token is a pattern, matched by an engine that needs time linear in the host and recurses on nothing.
/// Host and token are bytes, compared one by one as they stand.
bool matchesRegularExpression(const std::string& pattern, const std::string& host, bool& failed) {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    const RE2 expression(withLineEndsExcluded(pattern), options);
    failed = !expression.ok();
    return !failed && RE2::FullMatch(host, expression);
}

bool matchesPattern(const std::string& token, const std::string& host) {
    const std::string pattern = wildcardPattern(token);
    bool failed = false;
    const bool matched = token.find_first_of(kPatternCharacters) == std::string::npos
                             ? matchesWildcards(token, host)
                             : matchesRegularExpression(pattern, host, failed);
    if (failed) {
        VYN_LOG_WARNING(kLogger) << "Regex failed: " << log::pii(pattern);
    } else if (matched) {
        VYN_LOG_INFO(kLogger) << "Host: " << log::pii(host) << ", matched token: " << log::pii(pattern);
    }
    return matched;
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
