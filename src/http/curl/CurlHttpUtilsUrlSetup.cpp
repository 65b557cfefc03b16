#include "framework/util/CHandle.h"
#include "http/curl/CurlHttpUtils.h"
#include "http/edge/EdgeStateAccess.h"
#include "http/tls/SNIUtil.h"
#include "http/transfer/EasyCURLConnection.h"
#include "http/transfer/HttpRequestData.h"
#include "platform/curl/CurlOption.h"
#include "platform/logger/Log.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

using CurlUrlPtr = CHandle<CURLU, curl_url_cleanup>;
using CurlText = CHandle<char, curl_free>;

/// A host as it stands in a connect-to entry: IPv6 literals in brackets.
std::string entryHost(const std::string& host) {
    if (host.find(':') != std::string::npos && host.front() != '[') {
        return "[" + host + "]";
    }
    return host;
}

/// "connect-host::target-host[:port]": the entry applies to any port of the connect host, and keeps the URL's
/// port when the URL names none.
std::string connectToEntry(const std::string& connectHost, const std::string& targetHost, unsigned int port) {
    std::string entry = entryHost(connectHost) + "::" + entryHost(targetHost);
    if (port != 0) {
        entry += ":" + std::to_string(port);
    }
    return entry;
}

void installConnectTo(HttpRequestData& requestData, const EasyCURLConnection& connection, const std::string& entry) {
    VYN_LOG_INFO(kLogger) << "libcurl option for CURLOPT_CONNECT_TO: " << log::pii(entry);
    requestData.setConnectToList(curl_slist_append(nullptr, entry.c_str()));
    platform::setCurlOption(connection.get(), CURLOPT_CONNECT_TO, requestData.getConnectToList());
}

/// The URL with its host replaced, everything else (user information, port, path, query) as it was.
std::string withHost(const std::string& url, const std::string& host) {
    CurlUrlPtr handle(curl_url());
    char* raw = nullptr;
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_get(handle.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) {
        return url;
    }
    CurlText text(raw);
    return text ? std::string(text.get()) : url;
}

bool setHandleUrl(HttpRequestData& requestData, const EasyCURLConnection& connection, const std::string& url) {
    requestData.firstHopUrl = url;
    const CURLcode code = platform::setCurlOption(connection.get(), CURLOPT_URL, url.c_str());
    return code == CURLE_OK || !CurlHttpUtils::isSetOptError(code, "CURLOPT_URL", connection.errorBuffer);
}

/// libcurl reads a URL as C text and would go to what stands before a NUL byte, while every check made here read the
/// whole text. The handle is left without a URL, so that the transfer fails as for any URL libcurl cannot take.
bool refuseUrl(HttpRequestData& requestData) {
    VYN_LOG_ERROR(kLogger) << "Request " << requestData.formattedRequestID() << " refused a URL that holds a NUL byte";
    requestData.firstHopUrl.clear();
    if (auto* const connection = requestData.lentConnection()) {
        platform::setCurlOption(connection->get(), CURLOPT_URL, nullptr);
    }
    return false;
}

}  // namespace

bool CurlHttpUtils::setUrl(const std::shared_ptr<HttpRequestData>& requestData) {
    const auto options = requestData->requestWrapper.request->getOptions();
    if (options->url.find('\0') != std::string::npos) {
        return refuseUrl(*requestData);
    }
    if (!options->useSNI()) {
        // As setUrlWithoutSNI does, with the options at hand.
        auto* const connection = requestData->lentConnection();
        return connection && setHandleUrl(*requestData, *connection, options->url);
    }
    const std::string host = urlHost(options->url);
    const std::string serverName = netutils::SNIUtil::getServerNameForSNI(host);
    if (!serverName.empty() && serverName != host) {
        setIdentifiers(requestData, serverName);
        return setUrlWithSNI(requestData, serverName);
    }
    auto& edgeState = EdgeStateAccess::get();
    const std::string address = edgeState.findIPbyHost(host);
    if (edgeState.hasRecordedAddress() && !address.empty()) {
        return setUrlWithIP(requestData, address);
    }
    return setUrlWithoutSNI(requestData);
}

bool CurlHttpUtils::setUrlWithoutSNI(const std::shared_ptr<HttpRequestData>& requestData) {
    auto* const connection = requestData->lentConnection();
    return connection &&
           setHandleUrl(*requestData, *connection, requestData->requestWrapper.request->getOptions()->url);
}

bool CurlHttpUtils::setUrlWithSNI(const std::shared_ptr<HttpRequestData>& requestData, const std::string& serverName) {
    auto* const connection = requestData->lentConnection();
    if (!connection) {
        return false;
    }
    const std::string& url = requestData->requestWrapper.request->getOptions()->url;
    installConnectTo(*requestData, *connection, connectToEntry(serverName, urlHost(url), urlPort(url)));
    return setHandleUrl(*requestData, *connection, withHost(url, serverName));
}

bool CurlHttpUtils::setUrlWithIP(const std::shared_ptr<HttpRequestData>& requestData, const std::string& ipAddress) {
    auto* const connection = requestData->lentConnection();
    if (!connection) {
        return false;
    }
    const std::string& url = requestData->requestWrapper.request->getOptions()->url;
    installConnectTo(*requestData, *connection, connectToEntry(urlHost(url), ipAddress, urlPort(url)));
    return setHandleUrl(*requestData, *connection, url);
}

}  // namespace vyn::http
