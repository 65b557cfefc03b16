#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>

#include "framework/util/Ascii.h"
#include "http/curl/CurlHttpUtils.h"
#include "http/transfer/EasyCURLConnection.h"
#include "http/transfer/HttpRequestData.h"
#include "http/utils/CurlHeaders.h"
#include "platform/curl/CurlOption.h"
#include "platform/logger/Log.h"
#include "vyn/framework/SecureString.h"
#include "vyn/framework/SecureWipe.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

// Received headers whose values carry nothing personal or secret.
constexpr std::array<std::string_view, 20> kLoggableReceivedHeaders = {
    "AGE",
    "CACHE-CONTROL",
    "CONNECTION",
    "CONTENT-LENGTH",
    "CONTENT-TYPE",
    "DATE",
    "EXPIRES",
    "HOST",
    "PRAGMA",
    "PROXY-AUTHENTICATE",
    "PROXY-CONNECTION",
    "RETRY-AFTER",
    "SERVER",
    "TRACKINGID",
    "TRANSFER-ENCODING",
    "USER-AGENT",
    "VARY",
    "VIA",
    "WWW-AUTHENTICATE",
    "X-CF-REQUESTID",
};

/// Request headers whose values carry nothing personal or secret.
constexpr std::array<std::string_view, 7> kHarmlessRequestHeaders = {
    "ACCEPT", "CONNECTION", "CONTENT-LENGTH", "CONTENT-TYPE", "HOST", "PROXY-CONNECTION", "USER-AGENT",
};

/// A name as it is compared without case: its letters in lower case, and for each letter the bit that tells the two
/// cases apart. A text whose bytes, with those bits set, are the lower-case ones is the name in any case, and is told
/// so a word at a time: every request asks it of each of its headers.
struct FoldedName {
    std::size_t size = 0;
    std::array<char, 16> lower{};
    std::array<char, 16> fold{};
};

constexpr FoldedName foldedName(std::string_view name) {
    FoldedName folded;
    folded.size = name.size();
    for (std::size_t i = 0; i < name.size(); ++i) {
        folded.lower[i] = ascii::toLower(name[i]);
        folded.fold[i] = folded.lower[i] >= 'a' && folded.lower[i] <= 'z' ? 0x20 : 0;
    }
    return folded;
}

constexpr auto kFoldedHarmlessRequestHeaders = [] {
    std::array<FoldedName, kHarmlessRequestHeaders.size()> folded{};
    for (std::size_t i = 0; i < folded.size(); ++i) {
        folded[i] = foldedName(kHarmlessRequestHeaders[i]);
    }
    return folded;
}();

// Two words, overlapping where the name is shorter than both, cover a name of 4 to 16 bytes.
static_assert(std::all_of(kHarmlessRequestHeaders.begin(), kHarmlessRequestHeaders.end(),
                          [](std::string_view name) { return name.size() >= 4 && name.size() <= 16; }));

template <typename Word>
bool foldedWordEquals(const char* text, const FoldedName& name, std::size_t at) {
    Word word{};
    Word fold{};
    Word lower{};
    std::memcpy(&word, text + at, sizeof(Word));
    std::memcpy(&fold, name.fold.data() + at, sizeof(Word));
    std::memcpy(&lower, name.lower.data() + at, sizeof(Word));
    return (word | fold) == lower;
}

bool foldedEquals(std::string_view text, const FoldedName& name) {
    if (text.size() != name.size) {
        return false;
    }
    if (text.size() >= sizeof(std::uint64_t)) {
        return foldedWordEquals<std::uint64_t>(text.data(), name, 0) &&
               foldedWordEquals<std::uint64_t>(text.data(), name, text.size() - sizeof(std::uint64_t));
    }
    return foldedWordEquals<std::uint32_t>(text.data(), name, 0) &&
           foldedWordEquals<std::uint32_t>(text.data(), name, text.size() - sizeof(std::uint32_t));
}

bool isHarmless(const std::string& name) {
    for (const auto& harmless : kFoldedHarmlessRequestHeaders) {
        if (foldedEquals(name, harmless)) {
            return true;
        }
    }
    return false;
}

/// Lines that a handle may keep past the transfer and give the next one: only the given headers, every one of them
/// harmless, and no line that anything else appends to (the Host line of SNI, the OAuth token).
bool mayKeepLines(const HttpRequestOptions& options, const std::shared_ptr<HeaderList>& headers) {
    return headers && !options.useSNI() && options.authType != AuthenticationType::OAUTH &&
           std::all_of(headers->begin(), headers->end(), [](const auto& header) { return isHarmless(header.first); });
}

/// The handle's kept lines when they are exactly those the headers give; null otherwise.
std::shared_ptr<CurlHeaders> keptLines(EasyCURLConnection* connection, const HttpRequestOptions& options,
                                       const std::shared_ptr<HeaderList>& headers) {
    if (connection == nullptr || !connection->keptHeaders || !mayKeepLines(options, headers) ||
        !connection->keptHeaders->holdsExactly(*headers)) {
        return nullptr;
    }
    if (!headers->empty()) {
        VYN_LOG_INFO(kLogger) << "Number of Request Headers : " << headers->size();
    }
    return connection->keptHeaders;
}

void keepLines(EasyCURLConnection* connection, const HttpRequestOptions& options,
               const std::shared_ptr<HeaderList>& headers, const std::shared_ptr<CurlHeaders>& lines) {
    if (connection == nullptr) {
        return;
    }
    // Lines that left out a header are built again, so that their error is logged again.
    const bool keep = mayKeepLines(options, headers) && lines->holdsExactly(*headers);
    connection->keptHeaders = keep ? lines : nullptr;
    // Kept, the lines outlive the transfer with the handle, which may then go on pointing at them: the next request
    // with the same headers finds them set already.
    connection->journal.holderKeeps(keep ? lines->get() : nullptr);
}

}  // namespace

bool CurlHttpUtils::setHeaders(const std::shared_ptr<HttpRequestData>& requestData,
                               const std::shared_ptr<HeaderList>& headers) {
    const HttpRequestOptions& options = *requestData->requestWrapper.request->getOptions();
    auto* const connection = requestData->lentConnection();
    auto lines = keptLines(connection, options, headers);
    if (!lines) {
        lines = std::make_shared<CurlHeaders>(headers);
        lines->appendHeaderForSNI("Host", options.url, options.useSNI());
        keepLines(connection, options, headers, lines);
    }
    curl_slist* const list = lines->get();
    requestData->requestWrapper.requestHeaders = std::move(lines);
    const CURLcode code = platform::setCurlOption(connection ? connection->get() : nullptr, CURLOPT_HTTPHEADER, list);
    return code == CURLE_OK || !isSetOptError(code, "CURLOPT_HTTPHEADER", connection ? connection->errorBuffer : "");
}

bool CurlHttpUtils::setHeadersFromHttpRequestData(const std::shared_ptr<HttpRequestData>& requestData) {
    const auto headers = requestData->requestWrapper.request->getOptions()->headers;
    return setHeaders(requestData, headers);
}

void CurlHttpUtils::setIdentifiers(const std::shared_ptr<HttpRequestData>& requestData, const std::string& serverName) {
    auto& identity = requestData->identityInformation;
    identity.sniName = serverName;
    identity.serverCurlFqdn = urlHost(requestData->requestWrapper.request->getOptions()->url);
}

bool CurlHttpUtils::setCookies(const std::shared_ptr<HttpRequestData>& requestData) {
    const auto options = requestData->requestWrapper.request->getOptions();
    auto* const connection = requestData->lentConnection();
    auto& jar = connection->cookieJar;
    // libcurl would only put the cookie in the place of its equal, and, with no trace, tell nobody.
    const bool mayLeaveOutHeld = !requestData->traced;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    const bool logged = log::isEnabled(VYN_LOG_LEVEL_DEBUG);
    std::string names;
    for (const auto& cookie : options->cookies) {
        if (mayLeaveOutHeld && jar.holdsAlready(cookie, now)) {
            jar.noteLine(cookie, true);
            if (logged) {
                names += " " + log::pii(cookie.getName());
            }
            continue;
        }
        std::string line = cookie.getRawFormat();
        if (!isSafeHeaderText(line)) {
            vyn::wipeString(line);
            VYN_LOG_ERROR(kLogger) << "Refusing a cookie that would inject header lines: "
                                   << log::pii(cookie.getName());
            continue;
        }
        const CURLcode code = platform::setCurlOption(connection->get(), CURLOPT_COOKIELIST, line.c_str());
        vyn::wipeString(line);
        jar.noteLine(cookie, code == CURLE_OK);
        if (code != CURLE_OK && isSetOptError(code, "CURLOPT_COOKIELIST", connection->errorBuffer)) {
            return false;
        }
        if (logged) {
            names += " " + log::pii(cookie.getName());
        }
    }
    if (!names.empty()) {
        VYN_LOG_DEBUG(kLogger) << "Request " << requestData->formattedRequestID() << " cookies:" << names;
    }
    return true;
}

bool CurlHttpUtils::setCookieMandatory(const std::shared_ptr<HttpRequestData>& requestData) {
    const auto options = requestData->requestWrapper.request->getOptions();
    std::string header;
    std::string names;
    for (const auto& cookie : options->cookies) {
        std::string value = cookie.getValue();
        if (!isSafeHeaderText(cookie.getName()) || !isSafeHeaderText(value)) {
            vyn::wipeString(value);
            VYN_LOG_ERROR(kLogger) << "Refusing a cookie that would inject header lines: "
                                   << log::pii(cookie.getName());
            continue;
        }
        header += " " + cookie.getName() + "=" + value + ";";
        vyn::wipeString(value);
        names += " " + log::pii(cookie.getName());
    }
    if (header.empty()) {
        return true;
    }
    auto* const connection = requestData->lentConnection();
    const CURLcode code = platform::setCurlOption(connection->get(), CURLOPT_COOKIE, header.c_str() + 1);
    vyn::wipeString(header);
    if (code != CURLE_OK && isSetOptError(code, "CURLOPT_COOKIE", connection->errorBuffer)) {
        return false;
    }
    VYN_LOG_DEBUG(kLogger) << "Request " << requestData->formattedRequestID() << " cookies:" << names;
    return true;
}

bool CurlHttpUtils::storeCookies(const std::shared_ptr<HttpRequestData>& requestData) {
    auto* const connection = requestData ? requestData->lentConnection() : nullptr;
    if (!connection) {
        VYN_LOG_ERROR(kLogger) << "Unable to store the cookies. The provided HttpRequestData does not own an "
                                  "EasyCURLConnection";
        return false;
    }
    auto& memo = connection->cookieJar;
    // libcurl expires cookies by the system's calendar time.
    const auto* unchanged =
        memo.unchangedJar(requestData->cookieReceived, static_cast<std::int64_t>(std::time(nullptr)));
    curl_slist* raw = nullptr;
    if (!unchanged && curl_easy_getinfo(connection->get(), CURLINFO_COOKIELIST, &raw) != CURLE_OK) {
        VYN_LOG_WARNING(kLogger) << "failed to get list of cookies";
        return false;
    }
    const CurlSlistPtr list(raw);
    auto& cookies = requestData->response.cookies;
    if (!cookies.empty()) {
        VYN_LOG_DEBUG(kLogger) << "removing " << cookies.size() << " previously stored cookies";
        cookies.clear();
    }
    if (unchanged) {
        cookies = *unchanged;
    }
    for (curl_slist* item = list.get(); item != nullptr; item = item->next) {
        // The copy that the cookie is parsed from holds its value too: wiped, like libcurl's line.
        std::string line(item->data);
        vyn::secureZero(item->data, static_cast<std::uint32_t>(line.size()));
        cookies.emplace_back(line);
        vyn::wipeString(line);
    }
    memo.remember(cookies, requestData->cookieReceived);
    return true;
}

void setCredentials(const std::shared_ptr<Credentials>& credentials,
                    const std::shared_ptr<HttpRequestData>& requestData) {
    auto* const connection = requestData->lentConnection();
    if (!credentials || !connection) {
        return;
    }
    vyn::SecureBuffer password;
    credentials->password.decryptInto(password);
    std::string userAndPassword = credentials->userName + ":" + password.c_str();
    platform::setCurlOption(connection->get(), CURLOPT_USERPWD, userAndPassword.c_str());
    vyn::wipeString(userAndPassword);
}

bool isReceivedHeaderLoggable(const std::pair<std::string, std::string>& header) {
    if (header.second.empty()) {
        return false;
    }
    const std::string name = ascii::toUpper(header.first);
    for (const auto allowed : kLoggableReceivedHeaders) {
        if (name == allowed) {
            return true;
        }
    }
    return false;
}

}  // namespace vyn::http
