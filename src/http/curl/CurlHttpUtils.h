#pragma once

#include <memory>
#include <string>

#include <curl/curl.h>

namespace vyn::http {

class Request;
class RequestWrapper;

/// The static helpers with which the HTTP layer configures libcurl and logs what it does. One class, with a source
/// file for each topic.
class CurlHttpUtils {
public:
    CurlHttpUtils() = delete;

    // Logging what a request allows to be logged.

    /// The request's URL as its redaction flags allow: empty when the whole URL is hidden, scheme and authority
    /// followed by "/[...]" when its path and query are. A password in the URL is always "*****".
    static std::string loggableUrl(std::shared_ptr<Request> request);
    /// "[...]" when the request hides its transfer file's path, else the path.
    static std::string loggableFilePath(const RequestWrapper& requestWrapper);
    /// The URL with the password of its user information, if any, written as "*****".
    static std::string maskUrlPassword(const std::string& url);

    // Options.

    /// False for CURLE_OK; otherwise logs the refused option with the handle's error text and answers true.
    static bool isSetOptError(CURLcode code, const std::string& optionName, const std::string& errorText);

    // The URL as libcurl reads it. Every decision of trust and routing (certificate names, connect-to entries,
    // the "Host" line, proxy bypass, host look-ups) takes the host from here, so that it is the host libcurl
    // contacts: in "https://a:x@b/" that is b.

    /// The host, IPv6 literals without brackets; empty when libcurl cannot parse the URL.
    static std::string urlHost(const std::string& url);
    /// The port the URL names, or 0 when it names none or cannot be parsed.
    static unsigned int urlPort(const std::string& url);
};

}  // namespace vyn::http
