#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "framework/util/Ascii.h"
#include "framework/util/CHandle.h"
#include "http/curl/CurlHttpUtils.h"
#include "http/tls/RequestTls.h"
#include "http/tls/SslUtils.h"
#include "http/transfer/EasyCURLConnection.h"
#include "http/transfer/HttpRequestData.h"
#include "platform/curl/CurlOption.h"
#include "platform/logger/Log.h"
#include "vyn/http/Request.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

/// Every transfer's connections are kept by its own handle or by the multiplexed client's multi handle, which a
/// transfer cannot name; the kept connections of all of them are therefore looked at together. That can only cost
/// an extra handshake, never a refusal.
const char kAnyCache = 0;

ConnectionIdentity identityOf(const HttpRequestData& requestData) {
    const auto& information = requestData.identityInformation;
    ConnectionIdentity identity;
    identity.identifierToDisplay = information.identifierToDisplay;
    identity.serverCurlFqdn = information.serverCurlFqdn;
    identity.sniName = information.sniName;
    identity.customReferenceIdentifiers = information.customReferenceIdentifiers;
    identity.certIdentityValidationModel = information.certIdentityValidationModel;
    identity.certVerifier = information.certVerifier;
    identity.tlsVersionMask = static_cast<long>(requestData.options()->acceptableProtocols);
    return identity;
}

/// The host libcurl contacts for the URL, as urlHost gives it, and the port: the scheme's own when the URL names
/// none, 0 when the URL cannot be parsed. Both from one parse.
std::pair<std::string, unsigned int> hostAndPortOf(const std::string& url) {
    using CurlUrlPtr = CHandle<CURLU, curl_url_cleanup>;
    using CurlText = CHandle<char, curl_free>;
    CurlUrlPtr handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(),
                                CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return {};
    }
    std::string host;
    char* raw = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &raw, 0) == CURLUE_OK && raw != nullptr) {
        CurlText text(raw);
        host = text.get();
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
    }
    raw = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_PORT, &raw, CURLU_DEFAULT_PORT) != CURLUE_OK) {
        return {std::move(host), 0};
    }
    CurlText text(raw);
    return {std::move(host), static_cast<unsigned int>(std::strtoul(text.get(), nullptr, 10))};
}

/// The lent handle's record of the place that libcurl contacts for `url`, renewed when it was of another URL.
const EasyCURLConnection& keptPlace(EasyCURLConnection& connection, const std::string& url) {
    if (connection.placeUrl != url || connection.placeUrl.empty()) {
        auto [host, port] = hostAndPortOf(url);
        connection.placeUrl = url;
        connection.placeHost = std::move(host);
        connection.placePort = port;
    }
    return connection;
}

/// The place that libcurl contacts for `url`. The lent handle keeps the place of the URL parsed last for a transfer
/// on it, so that a client's requests to one URL parse it once; without a lent handle the URL is parsed for this
/// question alone.
ConnectionPlace placeOf(const HttpRequestData& requestData, const std::string& url) {
    auto* const connection = requestData.lentConnection();
    if (!connection) {
        auto [host, port] = hostAndPortOf(url);
        return {&kAnyCache, std::move(host), port};
    }
    const auto& kept = keptPlace(*connection, url);
    return {&kAnyCache, kept.placeHost, kept.placePort};
}

/// Whether the request expects `recorded` of a connection to the place of `url`; the lent handle's host is read
/// where the handle keeps it.
bool expectsAt(const HttpRequestData& requestData, const std::string& url, const ConnectionIdentity& recorded) {
    if (auto* const connection = requestData.lentConnection()) {
        return expectsConnectionIdentity(requestData, keptPlace(*connection, url).placeHost, recorded);
    }
    return expectsConnectionIdentity(requestData, placeOf(requestData, url).host, recorded);
}

/// The scheme in any letter case; the URL's side alone needs folding.
bool isHttps(const std::string& url) {
    static constexpr std::string_view kScheme = "https://";
    // Nearly every URL writes it in lower case, told by one compare.
    if (url.starts_with(kScheme)) {
        return true;
    }
    if (url.size() < kScheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (ascii::toLower(url[i]) != kScheme[i]) {
            return false;
        }
    }
    return true;
}

std::string effectiveUrl(CURL* handle) {
    const char* url = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr) {
        return {};
    }
    return url;
}

/// Whether the transfer is still on the URL it was given, which then is the URL it connects by.
bool onFirstHop(CURL* handle, const HttpRequestData& requestData) {
    long redirects = 0;
    return !requestData.firstHopUrl.empty() &&
           curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK && redirects == 0;
}

}  // namespace

// The effective URL is libcurl's parse written out again, and a second parse of it may read the host otherwise:
// "%31%32%37.1" is written out as "127.1", which a fresh parse takes for 127.0.0.1. A redirect's URL is written out
// and parsed again by libcurl itself before it connects, so on a later hop the effective URL is what it connects by.
std::string hopUrl(CURL* handle, const HttpRequestData& requestData) {
    return onFirstHop(handle, requestData) ? requestData.firstHopUrl : effectiveUrl(handle);
}

ConnectionIdentity expectedConnectionIdentity(const HttpRequestData& requestData, const std::string& host) {
    ConnectionIdentity identity = identityOf(requestData);
    SslUtils::completeIdentity(identity, host);
    return identity;
}

// The names as completeIdentity fills them: the empty ones from the host, or with a TLS server name from the
// server's host name as set with the URL.
bool expectsConnectionIdentity(const HttpRequestData& requestData, const std::string& host,
                               const ConnectionIdentity& recorded) {
    const auto& information = requestData.identityInformation;
    const std::string& fqdn = information.sniName.empty() ? host : information.serverCurlFqdn;
    const std::string& display = information.identifierToDisplay.empty() ? fqdn : information.identifierToDisplay;
    const std::string& server = information.serverCurlFqdn.empty() ? fqdn : information.serverCurlFqdn;
    return recorded.certVerifier == information.certVerifier &&
           recorded.certIdentityValidationModel == information.certIdentityValidationModel &&
           recorded.identifierToDisplay == display && recorded.serverCurlFqdn == server &&
           recorded.sniName == information.sniName &&
           recorded.customReferenceIdentifiers == information.customReferenceIdentifiers &&
           recorded.tlsVersionMask == static_cast<long>(requestData.options()->acceptableProtocols);
}

void avoidConnectionsVerifiedOtherwise(CURL* handle, HttpRequestData& requestData) {
    platform::setCurlOption(handle, CURLOPT_FRESH_CONNECT, needsFreshConnection(requestData) ? 1L : 0L);
}

bool needsFreshConnection(HttpRequestData& requestData) {
    requestData.connectionRefusedForIdentity = false;
    const std::string& url = requestData.firstHopUrl.empty() ? requestData.options()->url : requestData.firstHopUrl;
    bool fresh = false;
    if (isHttps(url)) {
        // The place's host is the one the identity is completed from: the URL is parsed for it once, and read
        // where the lent handle keeps it.
        if (auto* const connection = requestData.lentConnection()) {
            const auto& kept = keptPlace(*connection, url);
            fresh = SslUtils::hasConnectionVerifiedOtherwise(
                &kAnyCache, kept.placeHost, kept.placePort, [&](const ConnectionIdentity& recorded) {
                    return expectsConnectionIdentity(requestData, kept.placeHost, recorded);
                });
        } else {
            const ConnectionPlace place = placeOf(requestData, url);
            fresh = SslUtils::hasConnectionVerifiedOtherwise(place, [&](const ConnectionIdentity& recorded) {
                return expectsConnectionIdentity(requestData, place.host, recorded);
            });
        }
    }
    if (fresh) {
        VYN_LOG_DEBUG(kLogger) << "Request " << requestData.formattedRequestID()
                               << " needs a connection of its own: a kept one was verified for other identities";
    }
    return fresh;
}

bool mayUseConnection(CURL* handle, HttpRequestData& requestData) {
    // Asked before every transfer: on its first hop the request's own URL serves as it is, without a copy.
    const bool firstHop = onFirstHop(handle, requestData);
    const std::string laterHop = firstHop ? std::string() : effectiveUrl(handle);
    const std::string& url = firstHop ? requestData.firstHopUrl : laterHop;
    // The URL is parsed only for a connection that carries TLS.
    auto trust = SslUtils::ConnectionTrust::NOT_VERIFIED;
    if (const ConnectionIdentity* const verified = SslUtils::verifiedIdentity(handle, trust)) {
        trust = expectsAt(requestData, url, *verified) ? SslUtils::ConnectionTrust::VERIFIED
                                                       : SslUtils::ConnectionTrust::NOT_VERIFIED;
    }
    if (trust == SslUtils::ConnectionTrust::VERIFIED || (trust == SslUtils::ConnectionTrust::NO_TLS && !isHttps(url))) {
        return true;
    }
    VYN_LOG_ERROR(kLogger) << "Request " << requestData.formattedRequestID()
                           << " refused a connection that was not verified for its identities";
    requestData.connectionRefusedForIdentity = true;
    return false;
}

CURLcode codeAfterConnectionRefusal(const HttpRequestData& requestData, CURLcode code) {
    if (code == CURLE_ABORTED_BY_CALLBACK && requestData.connectionRefusedForIdentity) {
        return CURLE_PEER_FAILED_VERIFICATION;
    }
    return code;
}

CURLcode CurlHttpUtils::curlSSLCallback(CURL* handle, void* sslContext, void* userData) {
    auto* requestData = static_cast<HttpRequestData*>(userData);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    if (requestData == nullptr || context == nullptr) {
        // Without a record the verification callback rejects every certificate.
        if (context != nullptr) {
            SSL_CTX_set_cert_verify_callback(context, &SslUtils::verifyCb, nullptr);
        }
        return CURLE_OK;
    }
    try {
        auto& information = requestData->identityInformation;
        const char* effective = nullptr;
        ConnectionPlace place;
        if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK) {
            VYN_LOG_WARNING(kLogger) << "Failed to get last url from Curl";
        } else if (effective == nullptr) {
            VYN_LOG_ERROR(kLogger) << "fqdn not set";
        } else {
            place = placeOf(*requestData, hopUrl(handle, *requestData));
            ConnectionIdentity completed = identityOf(*requestData);
            const IdentityCompletion completion = SslUtils::completeIdentity(completed, place.host);
            if (completion.identifierToDisplayDerived) {
                information.identifierToDisplay = completed.identifierToDisplay;
                information.identifierToDisplayDerived = true;
            }
            VYN_LOG_DEBUG(kLogger) << "SNI: [" << log::pii(information.sniName) << "] FQDN :["
                                   << log::pii(information.sniName.empty() ? place.host : information.serverCurlFqdn)
                                   << "] Display:[" << log::pii(information.identifierToDisplay) << "]";
            if (information.serverCurlFqdn.empty()) {
                information.serverCurlFqdn = completed.serverCurlFqdn;
                if (completion.referenceIdentifiersDerived) {
                    information.referenceIdentifiersDerived = true;
                }
            }
        }
        SslUtils::prepareContext(context, identityOf(*requestData), place);
    } catch (const std::exception& e) {
        VYN_LOG_ERROR(kLogger) << "Could not prepare the TLS context: " << e.what();
        SSL_CTX_set_cert_verify_callback(context, &SslUtils::verifyCb, nullptr);
    } catch (...) {
        SSL_CTX_set_cert_verify_callback(context, &SslUtils::verifyCb, nullptr);
    }
    return CURLE_OK;
}

}  // namespace vyn::http
