#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "vyn/framework/Export.h"
#include "vyn/http/HttpRequestOptions.h"

namespace vyn::http {

class HttpRequestData;
class Request;
class RequestWrapper;

/// The static helpers with which the HTTP layer configures libcurl, receives what a transfer produces and logs what
/// it does. One class, with a source file for each topic. A host reads the defaults of a transfer here; the rest
/// serves the layer's own transfers.
///
/// Everything that takes a request data runs on the thread that prepares, performs or finishes that request's
/// transfer, with the easy handle lent to it; the libcurl callbacks run inside curl_easy_perform or
/// curl_multi_perform on that thread. No member keeps state or takes a lock of its own.
class VYN_EXPORT CurlHttpUtils {
public:
    CurlHttpUtils() = delete;

    // Defaults of a transfer.

    static const long DEFAULT_CONNECTION_TIMEOUT_MS;
    /// 0: no limit.
    static const long DEFAULT_TRANSFER_TIMEOUT_MS;
    static const long DEFAULT_LOW_TRANSFER_SPEED_TIMEOUT_SECONDS;

    // Logging what a request allows to be logged.

    /// The request's URL as its redaction flags allow: empty when the whole URL is hidden, scheme and authority
    /// followed by "/[...]" when its path and query are. A password in the URL is always "*****".
    static std::string loggableUrl(const std::shared_ptr<Request>& request);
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
    /// Same scheme, host (letter case aside) and port, the default port of the scheme counted.
    static bool isSameOrigin(const std::string& first, const std::string& second);
    /// `location` resolved against `base`, as libcurl follows a redirect; empty when either cannot be parsed.
    static std::string resolveUrl(const std::string& base, const std::string& location);

    // Configuration of the lent easy handle for one request.

    /// Resets the handle and sets every option of the request's transfer: URL, method and body, callbacks,
    /// authentication, proxy, form, redirects, TLS, cookies and time-outs. False, with an error logged, when the
    /// request data holds no connection, a transfer file cannot be opened or the form cannot be built. Throws
    /// std::logic_error, as setUrl does, before the edge state is initialised.
    static bool configureEasyRequest(const std::shared_ptr<HttpRequestData>& requestData);
    /// Builds the form from the options' parts, anew on each call. False when libcurl refuses a part.
    static bool configureMultiformRequest(const std::shared_ptr<HttpRequestData>& requestData);
    /// Adds "Authorization: Bearer " and the credentials' token to the request headers, when there is a token.
    static bool addOauthToken(const std::shared_ptr<HttpRequestData>& requestData);
    /// Closes a non-null stream and nulls the pointer.
    static void closeFile(FILE** stream);
    /// Closes the request's transfer files after a transfer that ended with `code`, and answers the code the
    /// transfer really ended with: CURLE_WRITE_ERROR when the download could not be completed on disk (a full disk
    /// shows only when the last buffered bytes are written), after which the partial file is removed.
    static CURLcode closeTransferFiles(const std::shared_ptr<HttpRequestData>& requestData, CURLcode code);

    // Where the handle connects.

    /// Sets the handle's URL, and where it connects: to the server name that the edge TLS rule gives when the
    /// request asks for SNI, else to the address that edge detection recorded for the host, else plainly. Throws
    /// std::logic_error for a request that asks for SNI before the edge state is initialised.
    static bool setUrl(const std::shared_ptr<HttpRequestData>& requestData);

    // Headers, cookies and credentials on the wire.

    /// The options' headers, and the "Host" line when SNI is asked for, as the handle's request headers.
    static bool setHeadersFromHttpRequestData(const std::shared_ptr<HttpRequestData>& requestData);
    /// Loads the options' cookies into the handle's cookie engine, which sends those that match.
    static bool setCookies(const std::shared_ptr<HttpRequestData>& requestData);
    /// Sends every cookie of the options in the Cookie header, whatever its domain and path.
    static bool setCookieMandatory(const std::shared_ptr<HttpRequestData>& requestData);
    /// Replaces the response's cookies by those the handle's cookie engine holds.
    static bool storeCookies(const std::shared_ptr<HttpRequestData>& requestData);

    // What a transfer produced.

    /// Reads the status, the proxy's CONNECT status and, after a 407, the scheme the proxy offers.
    static bool getResponseCode(HttpRequestData* requestData);
    static bool getIpAddress(const std::shared_ptr<HttpRequestData>& requestData);
    /// Overwrites the password that the handle holds with blanks of the same length.
    static bool resetCurlPassword(const std::shared_ptr<HttpRequestData>& requestData);
    /// True for 200 only.
    static bool isResponseSuccessful(int code);
    static bool isFileProtocol(const std::string& url);
    /// A callback's block is usable: not null, and at least two bytes.
    static bool isValidCurlString(const char* data, std::size_t size, std::size_t count);
    /// From libcurl's "TLS handshake, Client hello" line, the version and direction before it.
    static std::string getSslVersion(const std::string& line);
    /// From libcurl's "SSL connection using" line, what follows.
    static std::string getCipherSuite(const std::string& line);
    /// From libcurl's "  Trying " line, the address tried.
    static std::string getResolvedIp(const std::string& line);
    /// An IPv4 address, or a bracketed IPv6 literal with or without a port; "" otherwise.
    static std::string normalizeIp(const std::string& text);

    // Tracing and timing.

    struct RequestPhase {
        enum Phase {
            ABOUT_TO_CONNECT = 0,
            PRE_CONNECT = 1,
            POST_CONNECT = 2,
            SSL_DATA_OUT = 3,
            SSL_DATA_IN = 4,
            SSL_HANDSHAKE = 5,
            POST_SSL_HANDSHAKE = 6,
            SERVER_AUTH = 7,
            PROXY_AUTH = 8,
            HEADER_OUT = 9,
            HEADER_IN = 10,
            DATA_IN = 11,
            DATA_OUT = 12,
            CONNECTION = 13,
            UNKNOWN = 14,
        };
    };

    static RequestPhase::Phase matchPhase(const std::pair<curl_infotype, std::string>& info);
    /// The phase whose key occurs first in the key order anywhere in `text`.
    static RequestPhase::Phase matchPhaseFromInfoData(const std::string& text);
    /// Logs libcurl's timing figures of the finished transfer in one debug line.
    static void logOperationTiming(const std::shared_ptr<HttpRequestData>& requestData);

    // libcurl callbacks; the user data of each is named in brackets.

    /// [request data] Logs connection and TLS milestones, never headers or data; records a proxy's scheme.
    static int curlTraceCallback(CURL* handle, curl_infotype type, char* data, std::size_t size, void* userData);
    /// [request data] Collects the headers of the last answer and follows redirects' identities.
    static std::size_t curlHeaderCallback(char* data, std::size_t size, std::size_t count, void* userData);
    /// [request data] Takes the body into the response, or into the download file.
    static std::size_t curlWriteCallback(char* data, std::size_t size, std::size_t count, void* userData);
    /// [request wrapper] Feeds an upload from its file.
    static std::size_t curlReadFileData(char* buffer, std::size_t size, std::size_t count, void* userData);
    /// [request wrapper] Moves within the upload file, so that libcurl can send it again.
    static int curlSeekFileData(void* userData, curl_off_t offset, int origin);
    /// [request data] Reports progress to the listener and stops a cancelled transfer.
    static int curlProgressFunction(void* userData, double downloadTotal, double downloadNow, double uploadTotal,
                                    double uploadNow);
    /// [request data] Runs before each request of the transfer is sent, on a new or a reused connection and after
    /// each redirect; keeps headers meant for the first host from other hosts.
    static int curlPrereqCallback(void* userData, char* primaryIp, char* localIp, int primaryPort, int localPort);
    /// [request data] Prepares the TLS context of a new connection and installs the certificate verification.
    static CURLcode curlSSLCallback(CURL* handle, void* sslContext, void* userData);

private:
    static bool setUrlWithoutSNI(const std::shared_ptr<HttpRequestData>& requestData);
    static bool setUrlWithSNI(const std::shared_ptr<HttpRequestData>& requestData, const std::string& serverName);
    static bool setUrlWithIP(const std::shared_ptr<HttpRequestData>& requestData, const std::string& ipAddress);
    static bool setHeaders(const std::shared_ptr<HttpRequestData>& requestData,
                           const std::shared_ptr<HeaderList>& headers);
    static void setIdentifiers(const std::shared_ptr<HttpRequestData>& requestData, const std::string& serverName);
    static std::string getPhaseKey(RequestPhase::Phase phase);
    static std::set<std::pair<std::string, RequestPhase::Phase>> getPhaseMap();
};

}  // namespace vyn::http
