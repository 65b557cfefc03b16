/*
 * Takes URLs apart with libcurl's own parser, so that the host and port seen here match what a
 * transfer would use. Host and port questions go through part(), which parses anew, or, while a
 * UrlPartsScope is alive on the thread, answers from a thread-local memo that fills in each piece
 * on first demand. The scope's depth counter switches the memo on and off, and being per thread it
 * needs no lock. Resolving a redirect and comparing origins parse for themselves and leave the
 * memo alone.
 */
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "framework/util/Ascii.h"
#include "framework/util/CHandle.h"
#include "http/utils/UrlPartsScope.h"
#include "vyn/http/CurlHttpUtils.h"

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

std::string partOf(const CurlUrlPtr& handle, CURLUPart which) {
    char* raw = nullptr;
    if (!handle || curl_url_get(handle.get(), which, &raw, 0) != CURLUE_OK) {
        return {};
    }
    CurlText text(raw);
    return text ? std::string(text.get()) : std::string();
}

/// The URLs that the thread's outermost UrlPartsScope has parsed, with the pieces asked of each so far.
struct UrlMemo {
    struct Entry {
        std::string url;
        CurlUrlPtr handle;
        // Unset means not asked yet; set but empty means asked and absent, which keeps a URL
        // without a port from being queried again.
        std::optional<std::string> host;
        std::optional<std::string> port;
    };
    /// A request's steps ask about a handful of URLs; beyond this many the oldest is forgotten.
    static constexpr std::size_t kEntries = 8;

    // The reference points into the vector, so it holds only until the next insertion or removal.
    // A URL that fails to parse is kept too, with a null handle, and is not parsed again.
    Entry& entryFor(const std::string& url) {
        for (auto& entry : entries) {
            if (entry.url == url) {
                return entry;
            }
        }
        // Drops the entry inserted first, however recently it was used, since a hit does not move
        // an entry.
        if (entries.size() == kEntries) {
            entries.erase(entries.begin());
        }
        return entries.emplace_back(Entry{url, parse(url), std::nullopt, std::nullopt});
    }

    int depth = 0;
    std::vector<Entry> entries;
};

thread_local UrlMemo tUrlMemo;

std::string part(const std::string& url, CURLUPart which) {
    if (tUrlMemo.depth == 0) {
        return partOf(parse(url), which);
    }
    auto& entry = tUrlMemo.entryFor(url);
    auto& piece = which == CURLUPART_HOST ? entry.host : entry.port;  // nothing else is asked for
    if (!piece) {
        // Entries made by remember() have a null handle but both pieces set, so they never get
        // here.
        piece = partOf(entry.handle, which);
    }
    return *piece;
}

}  // namespace

UrlPartsScope::UrlPartsScope() {
    ++tUrlMemo.depth;
}

UrlPartsScope::~UrlPartsScope() {
    // Inner scopes merely lower the count, so the URLs they added stay available to the scope
    // around them.
    if (--tUrlMemo.depth == 0) {
        tUrlMemo.entries.clear();
    }
}

UrlPartsScope::Authority UrlPartsScope::read(const std::string& url) {
    const CurlUrlPtr handle = parse(url);
    return {partOf(handle, CURLUPART_HOST), partOf(handle, CURLUPART_PORT)};
}

void UrlPartsScope::remember(const std::string& url, const Authority& authority) {
    if (tUrlMemo.depth == 0) {
        return;
    }
    // An entry already present is updated in place, since entryFor stops at the first match and a
    // second entry for the same URL would never be read.
    for (auto& entry : tUrlMemo.entries) {
        if (entry.url == url) {
            entry.host = authority.host;
            entry.port = authority.port;
            return;
        }
    }
    if (tUrlMemo.entries.size() == UrlMemo::kEntries) {
        tUrlMemo.entries.erase(tUrlMemo.entries.begin());
    }
    tUrlMemo.entries.push_back({url, nullptr, authority.host, authority.port});
}

std::string CurlHttpUtils::urlHost(const std::string& url) {
    std::string host = part(url, CURLUPART_HOST);
    // libcurl returns an IPv6 host in brackets, so "[::1]" becomes "::1", the bare form an address
    // test or a look-up expects.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return host;
}

unsigned int CurlHttpUtils::urlPort(const std::string& url) {
    const std::string port = part(url, CURLUPART_PORT);
    // Stays 0 when the port text is empty, as from_chars writes nothing if it finds no digits;
    // callers read 0 as no explicit port.
    unsigned int value = 0;
    std::from_chars(port.data(), port.data() + port.size(), value);
    return value;
}

std::string CurlHttpUtils::resolveUrl(const std::string& base, const std::string& location) {
    const CurlUrlPtr handle = parse(base);
    char* raw = nullptr;
    // On a parsed URL, setting a relative one resolves it as a redirect does.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        curl_url_get(handle.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) {
        return "";
    }
    CurlText text(raw);
    return text ? std::string(text.get()) : std::string();
}

bool CurlHttpUtils::isSameOrigin(const std::string& first, const std::string& second) {
    const auto origin = [](const std::string& url) {
        std::string parts[3];
        const CurlUrlPtr handle = parse(url);
        const CURLUPart which[3] = {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT};
        for (int i = 0; handle && i < 3; ++i) {
            char* raw = nullptr;
            if (curl_url_get(handle.get(), which[i], &raw, CURLU_DEFAULT_PORT) == CURLUE_OK) {
                CurlText text(raw);
                parts[i] = ascii::toLower(text.get());
            }
        }
        return parts[0] + "://" + parts[1] + ":" + parts[2];
    };
    return origin(first) == origin(second);
}

}  // namespace vyn::http
