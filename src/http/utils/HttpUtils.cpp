/*
 * Cuts URLs into protocol, host, port, path and domain by plain text search, escapes the bytes
 * that may not stand in a request, and picks a proxy for a scheme. The extractors work on
 * positions: ip::urltext gives the start of the host, and the nearest delimiter after it gives the
 * end, with npos meaning the end of the text. Host and port extraction both ask checkUrlForIpV6
 * first, because the colons inside an IPv6 address must not be taken for the port separator.
 * Nothing is kept between calls, and text that lacks the wanted piece yields an empty string or 0.
 */
#include "vyn/http/HttpUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <locale>
#include <sstream>

#include "framework/util/Ascii.h"
#include "http/utils/HttpEncoding.h"
#include "ip/address/UrlText.h"
#include "platform/logger/Log.h"
#include "vyn/ip/IpUtils.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.http");

constexpr auto npos = std::string::npos;

// The earlier of two search results, either of which may be npos.
std::size_t earlier(std::size_t a, std::size_t b) {
    // npos is the largest size_t, so a delimiter that was found wins over one that was not, and
    // npos comes out only when both are missing.
    return std::min(a, b);
}

// Two characters after the first '/', which stands for the "//" of a scheme, or 0.
std::size_t hostStartOfHostString(const std::string& str) {
    const auto slash = str.find('/');
    return slash == npos ? 0 : slash + 2;
}

// `end` may be npos but must otherwise not lie before `start`, or the unsigned length would wrap
// and take the rest of the text.
std::string textBetween(const std::string& text, std::size_t start, std::size_t end) {
    return text.substr(start, (end == npos ? text.size() : end) - start);
}

}  // namespace

// The macro names the calling function, so each function logs its own empty input.
#define VYN_RETURN_IF_EMPTY(text, emptyValue)       \
    if ((text).empty()) {                           \
        VYN_LOG_WARNING(kLogger) << "url is empty"; \
        return emptyValue;                          \
    }

std::string HttpUtils::extractProtocolFromHttpUrl(const std::string& url) {
    VYN_RETURN_IF_EMPTY(url, "");
    return ip::urltext::protocolOf(url);
}

std::string HttpUtils::extractHostFromHttpUrl(const std::string& url) {
    VYN_RETURN_IF_EMPTY(url, "");
    auto start = ip::urltext::hostStartOf(url);
    if (start >= url.size()) {
        return "";
    }
    std::size_t end = npos;
    if (checkUrlForIpV6(url)) {
        VYN_LOG_INFO(kLogger) << "URL is IPv6";
        if (url.find('[') != npos) {
            ++start;
        }
        // A ':' cannot end the host here, as it is part of the address: from "[::1]:80/x" the text
        // after '[' is cut at ']' and gives "::1".
        end = earlier(url.find('/', start), url.find(']', start));
    } else {
        end = earlier(url.find('/', start), url.find(':', start));
    }
    return textBetween(url, start, end);
}

bool HttpUtils::checkUrlForIpV6(const std::string& url) {
    VYN_RETURN_IF_EMPTY(url, false);
    const auto start = ip::urltext::hostStartOf(url);
    std::string host = textBetween(url, start, url.find('/', start));
    const auto open = host.find('[');
    const auto close = host.find(']');
    // Without both brackets the whole segment up to the first '/' is tested, so a bare "::1" is
    // recognised as well. From "[::1]:80" just "::1" is tested.
    if (open != npos && close != npos) {
        // A ']' ahead of the '[' would make the length wrap below zero, so that case takes all
        // that follows the '['.
        host = close < open ? host.substr(open + 1) : host.substr(open + 1, close - open - 1);
    }
    return ip::IpUtils::isIpv6Address(host);
}

unsigned int HttpUtils::extractPortFromHttpUrl(const std::string& url) {
    VYN_RETURN_IF_EMPTY(url, 0);
    auto start = ip::urltext::hostStartOf(url);
    const auto slash = url.find('/', start);
    if (checkUrlForIpV6(url)) {
        const auto close = url.find(']', start);
        // An IPv6 address without brackets has no recognisable port, since its last group looks
        // just like one. A ']' past the first '/' belongs to the path and does not count.
        if (close == npos || close >= slash) {
            return 0;
        }
        // Moves past the address, so that the next ':' found is the one before the port: in
        // "[::1]:80" the search starts at ":80".
        start = close + 1;
    }
    if (start >= url.size()) {
        return 0;
    }
    const auto colon = url.find(':', start);
    if (colon == npos || (slash != npos && colon > slash) || colon + 1 == url.size()) {
        return 0;
    }
    // Extraction stops at the first character that is not a digit, so "8080/x" gives 8080. The
    // classic locale keeps a global locale's digit grouping out of it. Text without leading
    // digits, or a number too large for the type, fails the read and gives 0.
    std::istringstream digits(url.substr(colon + 1));
    digits.imbue(std::locale::classic());
    unsigned int port = 0;
    if (!(digits >> port)) {
        return 0;
    }
    return port;
}

std::string HttpUtils::extractRequestFromHttpUrl(const std::string& url) {
    VYN_RETURN_IF_EMPTY(url, "");
    return ip::urltext::requestOf(url);
}

std::string HttpUtils::extractBaseUrlFromHttpUrl(const std::string& url) {
    VYN_RETURN_IF_EMPTY(url, "");
    if (url.size() < 2) {
        return "";
    }
    const auto scheme = url.find("//");
    if (scheme == npos) {
        return "";
    }
    const auto path = scheme + 2 < url.size() ? url.find('/', scheme + 2) : npos;
    return textBetween(url, 0, path);
}

std::string HttpUtils::extractFilenameFromHttpUrl(const std::string& url) {
    VYN_RETURN_IF_EMPTY(url, "");
    const auto slash = url.rfind('/');
    // A URL that ends in '/' names a directory and has no file name.
    if (slash == npos || slash + 1 == url.size()) {
        return "";
    }
    return url.substr(slash + 1);
}

std::string HttpUtils::extractFullDomainFromHttpUrl(const std::string& url) {
    const std::string host = extractHostFromHttpUrl(url);
    // The domain is all that follows the first label: "a.b.com" gives "b.com". An empty URL gives
    // an empty host, which has no dot and leaves here too.
    const auto dot = host.find('.');
    if (dot == npos) {
        VYN_LOG_INFO(kLogger) << "Url is not FQDN";
        return "";
    }
    std::string domain = host.substr(dot + 1);
    VYN_LOG_INFO(kLogger) << "Extracted domain from home ZDV URI is " << log::pii(domain);
    if (std::any_of(domain.begin(), domain.end(), [](char c) { return ascii::isAlpha(c); })) {
        return domain;
    }
    VYN_LOG_INFO(kLogger) << "Domain contains no letters- assume it is IP address";
    return "";
}

std::string HttpUtils::extractFqdnFromStr(const std::string& str) {
    VYN_RETURN_IF_EMPTY(str, "");
    const auto start = hostStartOfHostString(str);
    if (start >= str.size()) {
        return "";
    }
    return textBetween(str, start, earlier(str.find('/', start), str.find(':', start)));
}

std::string HttpUtils::extractHostnameFromStr(const std::string& str) {
    VYN_RETURN_IF_EMPTY(str, "");
    const auto start = hostStartOfHostString(str);
    if (start >= str.size()) {
        return "";
    }
    // A host that runs to the end of the string gets the address test as well, so that a bare IPv4 address stays
    // whole rather than being cut at its first '.'.
    const auto end = earlier(str.find('/', start), str.find(':', start));
    std::string host = textBetween(str, start, end);
    if (ip::IpUtils::isIpAddress(host)) {
        return host;
    }
    return textBetween(str, start, earlier(end, str.find('.', start)));
}

namespace {

bool needsEncoding(char c) {
    // Where char is signed, bytes from 0x80 are negative and would fail the comparison without
    // this cast. '%' is not in the set, so escapes already present are left alone and encoding
    // twice changes nothing more.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || byte == ' ';
}

}  // namespace

// Read eight bytes at a time: every request's URL is asked, and nearly every one is plain.
bool needsHttpEncoding(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    constexpr std::uint64_t kSpaces = 0x2020202020202020;
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        // Copied rather than read through a cast pointer, as the text need not be aligned for a
        // 64-bit load. Byte order does not matter, since the tests ask whether some byte matches,
        // not which.
        std::memcpy(&word, text.data() + at, sizeof(word));
        // With no high bit set, a byte of the word is a space exactly when that byte of word ^ kSpaces is zero.
        const std::uint64_t spaces = word ^ kSpaces;
        // Subtracting 1 from a zero byte borrows and sets its high bit, which ~spaces lets
        // through. A space gives 0x20 ^ 0x20 = 0, then 0xFF & 0xFF & 0x80 = 0x80. An 'A' gives
        // 0x61, then 0x60 & 0x9E & 0x80 = 0. A borrow can disturb higher bytes only when a real
        // zero byte lies below, so the answer stays right.
        if ((word & kHighBits) != 0 || ((spaces - kOnes) & ~spaces & kHighBits) != 0) {
            return true;
        }
    }
    // Tests the last bytes, seven at most, that do not fill a word: of 20 bytes, two words cover
    // 16 and four are left for here.
    return std::any_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), needsEncoding);
}

std::string HttpUtils::encodeForHttp(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Nearly every URL is plain already and is returned as it is.
    const auto first = std::find_if(text.begin(), text.end(), needsEncoding);
    if (first == text.end()) {
        return text;
    }
    std::string encoded(text.begin(), first);
    // Each escape adds two characters, so this has room for eight of them before the string must
    // grow.
    encoded.reserve(text.size() + 16);
    for (auto it = first; it != text.end(); ++it) {
        if (needsEncoding(*it)) {
            const auto byte = static_cast<unsigned char>(*it);
            encoded += '%';
            // High half first, from the unsigned byte so that the index stays within 0 to 15: a
            // space becomes "%20", and the bytes C3 A9 become "%C3%A9".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        } else {
            encoded += *it;
        }
    }
    return encoded;
}

// The first entry that fits wins, so list order is priority. An entry is either "scheme=proxy" or
// a bare proxy that serves any scheme: for "http", the list "https=p1:80", "http=p2:80" gives
// "p2:80". An empty scheme counts as "http", and matching is case-sensitive.
std::string HttpUtils::getProxyFromList(const std::string& scheme, const std::vector<std::string>& proxies) {
    const std::string wanted = scheme.empty() ? "http" : scheme;
    if (proxies.empty()) {
        VYN_LOG_DEBUG(kLogger) << "Proxy list empty";
        return "";
    }
    for (const auto& entry : proxies) {
        std::string value = entry;
        if (const auto equals = entry.find('='); equals != npos) {
            if (entry.compare(0, equals, wanted) != 0) {
                continue;
            }
            value = entry.substr(equals + 1);
        }
        if (const auto separator = value.find("://"); separator != npos && value.compare(0, separator, wanted) != 0) {
            continue;
        }
        return value;
    }
    return "";
}

#undef VYN_RETURN_IF_EMPTY

}  // namespace vyn::http
