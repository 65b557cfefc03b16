// The form API is what multipart bodies are built with.
#define CURL_DISABLE_DEPRECATION 1

#include <algorithm>
#include <climits>

#include <sys/stat.h>

#include "http/curl/CurlHttpUtils.h"
#include "http/proxy/ProxyBypassReader.h"
#include "http/tls/RequestTls.h"
#include "http/transfer/EasyCURLConnection.h"
#include "http/transfer/HttpRequestData.h"
#include "http/utils/CurlHeaders.h"
#include "http/utils/HttpEncoding.h"
#include "platform/curl/CurlOption.h"
#include "platform/logger/Log.h"
#include "vyn/framework/SecureString.h"
#include "vyn/framework/SecureWipe.h"
#include "vyn/http/HttpUtils.h"
#include "vyn/http/MultiformRequest.h"
#include "vyn/http/Proxy.h"

namespace vyn::http {

const long CurlHttpUtils::DEFAULT_CONNECTION_TIMEOUT_MS = 60000;
const long CurlHttpUtils::DEFAULT_TRANSFER_TIMEOUT_MS = 0;
const long CurlHttpUtils::DEFAULT_LOW_TRANSFER_SPEED_TIMEOUT_SECONDS = 60;

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

/// libcurl refuses time-outs it cannot hold in an int of milliseconds.
constexpr long kMaxTimeoutMs = INT_MAX;
constexpr long kMaxTimeoutSeconds = INT_MAX / 1000;
constexpr long kMaxRedirects = 5;
constexpr long kDefaultProxyPort = 80;
/// libcurl's smallest upload buffer.
constexpr long kBodilessUploadBuffer = 16384;

/// What an empty body points libcurl at: never null, which would make it read the body from standard input.
constexpr char kEmptyBody[] = "";

long clamp(long value, long limit) {
    return std::clamp(value, 0L, limit);
}

// libcurl's callbacks are given the handle's connection, the same pointer for every transfer on the handle, so that
// the handle keeps it from one transfer to the next; they find through it the request the handle is lent to, and
// once it is given back none, as a callback without data.
HttpRequestData* lentRequest(void* connection) {
    return connection != nullptr ? static_cast<EasyCURLConnection*>(connection)->lentTo.load(std::memory_order_acquire)
                                 : nullptr;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* connection) {
    return CurlHttpUtils::curlHeaderCallback(data, size, count, lentRequest(connection));
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* connection) {
    return CurlHttpUtils::curlWriteCallback(data, size, count, lentRequest(connection));
}

int onTrace(CURL* handle, curl_infotype type, char* data, std::size_t size, void* connection) {
    return CurlHttpUtils::curlTraceCallback(handle, type, data, size, lentRequest(connection));
}

CURLcode onTlsContext(CURL* handle, void* sslContext, void* connection) {
    return CurlHttpUtils::curlSSLCallback(handle, sslContext, lentRequest(connection));
}

int onPrereq(void* connection, char* primaryIp, char* localIp, int primaryPort, int localPort) {
    return CurlHttpUtils::curlPrereqCallback(lentRequest(connection), primaryIp, localIp, primaryPort, localPort);
}

int xferInfo(void* connection, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
             curl_off_t uploadNow) {
    return CurlHttpUtils::curlProgressFunction(lentRequest(connection), static_cast<double>(downloadTotal),
                                               static_cast<double>(downloadNow), static_cast<double>(uploadTotal),
                                               static_cast<double>(uploadNow));
}

curl_off_t fileSize(const std::string& path) {
    return static_cast<curl_off_t>(getFileSize(path));
}

class Configuration {
public:
    // Held by reference: the caller holds the request data and its options for as long as the configuration runs.
    Configuration(const std::shared_ptr<HttpRequestData>& requestData, EasyCURLConnection& connection,
                  const std::shared_ptr<HttpRequestOptions>& options)
        : data_(requestData),
          connection_(connection),
          handle_(connection.get()),
          options_(options),
          wrapper_(data_->requestWrapper),
          journal_(handle_ != nullptr ? &connection.journal : nullptr) {}

    /// Sets one option of the configuration. The handle's journal is open on this thread from before the first
    /// option to after the last, so the option goes to it without asking which journal the thread configures.
    template <typename Value>
    [[gnu::always_inline]] CURLcode set(CURLoption option, Value value) {
        return journal_ != nullptr ? journal_->set(option, value) : platform::setCurlOption(handle_, option, value);
    }

    void encodeUrl() {
        // Nearly every URL is plain already, and needs no encoded copy to tell so.
        if (!needsHttpEncoding(options_->url)) {
            return;
        }
        std::string encoded = HttpUtils::encodeForHttp(options_->url);
        // Written only when it changed: other threads may read the options of a request that is not transferred.
        if (encoded != options_->url) {
            options_->url = std::move(encoded);
            VYN_LOG_DEBUG(kLogger) << "Encoded URL: " << log::pii(CurlHttpUtils::loggableUrl(wrapper_.request));
        }
    }

    bool testTransferFile() {
        if (wrapper_.filePath.empty()) {
            return true;
        }
        const std::string path = log::pii(CurlHttpUtils::loggableFilePath(wrapper_));
        switch (wrapper_.fileOperation) {
            case HTTPFileOperation::UPLOAD:
                if (!RequestWrapper::openFile(wrapper_.filePath, "rb", wrapper_.uploadStream)) {
                    VYN_LOG_ERROR(kLogger) << "Unable to open file to upload - " << path;
                    return false;
                }
                VYN_LOG_DEBUG(kLogger) << "Successfully test-opened file with read option " << path;
                CurlHttpUtils::closeFile(&wrapper_.uploadStream);
                return true;
            case HTTPFileOperation::DOWNLOAD:
                // Creates or empties the file, so that no earlier content passes for this download's.
                if (!RequestWrapper::openFile(wrapper_.filePath, "wb", wrapper_.downloadStream)) {
                    VYN_LOG_ERROR(kLogger) << "Unable to open file to download - " << path;
                    return false;
                }
                VYN_LOG_DEBUG(kLogger) << "Successfully test-opened file with write option " << path;
                CurlHttpUtils::closeFile(&wrapper_.downloadStream);
                return true;
            case HTTPFileOperation::NONE:
                return true;
        }
        return true;
    }

    void setMethod() {
        const bool uploadsFile = !wrapper_.filePath.empty() && wrapper_.fileOperation == HTTPFileOperation::UPLOAD;
        switch (options_->method) {
            case HttpMethod::GET:
                set(CURLOPT_HTTPGET, 1L);
                break;
            case HttpMethod::POST:
                set(CURLOPT_POST, 1L);
                if (uploadsFile) {
                    set(CURLOPT_POSTFIELDS, nullptr);
                    readBodyFromFile();
                    const curl_off_t size = fileSize(wrapper_.filePath);
                    set(CURLOPT_POSTFIELDSIZE_LARGE, size);
                    set(CURLOPT_INFILESIZE_LARGE, size);
                } else {
                    setBody();
                }
                break;
            case HttpMethod::PUT:
                if (uploadsFile) {
                    set(CURLOPT_UPLOAD, 1L);
                    readBodyFromFile();
                    set(CURLOPT_INFILESIZE_LARGE, fileSize(wrapper_.filePath));
                } else {
                    set(CURLOPT_CUSTOMREQUEST, "PUT");
                    setBody();
                }
                break;
            case HttpMethod::DELETE:
                set(CURLOPT_CUSTOMREQUEST, "DELETE");
                break;
            case HttpMethod::OPTIONS:
                set(CURLOPT_CUSTOMREQUEST, "OPTIONS");
                break;
            default:
                set(CURLOPT_HTTPGET, 1L);
                break;
        }
    }

    /// libcurl copies a request into its upload buffer to send it over TLS, and the buffer, 64 KiB unless told
    /// otherwise, is allocated for each transfer and wiped when it is freed. A request without a body needs no more
    /// than libcurl's smallest buffer: a longer head goes out in several pieces, the same bytes.
    void setUploadBuffer() {
        const bool sendsBody = options_->method == HttpMethod::POST || options_->method == HttpMethod::PUT ||
                               !options_->multiformParts.empty();
        if (!sendsBody) {
            set(CURLOPT_UPLOAD_BUFFERSIZE, kBodilessUploadBuffer);
        }
    }

    void setAuthentication() {
        const auto& credentials = options_->credentials;
        std::string label;
        switch (options_->authType) {
            case AuthenticationType::HTTP_BASIC:
                set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
                label = "HTTP_BASIC";
                break;
            case AuthenticationType::OAUTH:
                if (credentials) {
                    CurlHttpUtils::addOauthToken(data_);
                }
                return;
            case AuthenticationType::NTLM:
                set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_NTLM));
                label = "NTLM";
                if (!credentials) {
                    set(CURLOPT_USERNAME, "");
                }
                break;
            default:
                return;
        }
        if (credentials) {
            setCredentials(credentials, data_);
            label += " with credentials";
        }
        VYN_LOG_DEBUG(kLogger) << "Using authentication " << label;
    }

    void setProxy() {
        const auto proxy = wrapper_.request->getProxy();
        bool applies = false;
        if (proxy && !proxy->getURL().empty()) {
            VYN_LOG_DEBUG(kLogger) << "Proxy set, comparing the host to the proxy bypass list";
            applies = ProxyBypassReader(proxy->getBypassList()).isProxyRequired(CurlHttpUtils::urlHost(options_->url));
        }
        data_->response.throughProxy = applies;
        if (!applies) {
            set(CURLOPT_NOPROXY, "*");
            return;
        }
        configureProxy(*proxy);
    }

    void setProgress() {
        if (!wrapper_.request->getListener()) {
            return;
        }
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, &xferInfo);
        set(CURLOPT_XFERINFODATA, &connection_);
    }

    void setLowSpeedLimit() {
        if (wrapper_.fileOperation != HTTPFileOperation::DOWNLOAD &&
            wrapper_.fileOperation != HTTPFileOperation::UPLOAD) {
            return;
        }
        long seconds = options_->lowTransferSpeedTimeout;
        if (seconds == 0) {
            seconds = CurlHttpUtils::DEFAULT_LOW_TRANSFER_SPEED_TIMEOUT_SECONDS;
        }
        seconds = clamp(seconds, kMaxTimeoutSeconds);
        VYN_LOG_DEBUG(kLogger) << "Setting low transfer speed timeout value in seconds to : " << seconds;
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, seconds);
    }

    void setTls() {
        // A session resumed from the cache, like a host check of libcurl's own, would skip the verification that
        // the context callback installs.
        set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
        set(CURLOPT_SSL_VERIFYHOST, 0L);
        set(CURLOPT_SSL_CTX_FUNCTION, &onTlsContext);
        set(CURLOPT_SSL_CTX_DATA, &connection_);
        // The verification decides trust; loading the system bundle for every connection would only cost time.
        set(CURLOPT_CAINFO, nullptr);
        set(CURLOPT_CAPATH, nullptr);
        set(CURLOPT_PREREQFUNCTION, &onPrereq);
        set(CURLOPT_PREREQDATA, &connection_);
        set(CURLOPT_FRESH_CONNECT, needsFreshConnection(*data_) ? 1L : 0L);
    }

    void setCookies() {
        // Starts the cookie engine without a file to read.
        if (auto* const connection = data_->lentConnection()) {
            connection->cookieJar.beginTransfer();
        }
        set(CURLOPT_COOKIELIST, "");
        if (options_->cookieMandatory()) {
            CurlHttpUtils::setCookieMandatory(data_);
        } else {
            CurlHttpUtils::setCookies(data_);
        }
    }

    void setTimeouts() {
        const long connection = clamp(options_->connectionTimeout == 0 ? CurlHttpUtils::DEFAULT_CONNECTION_TIMEOUT_MS
                                                                       : options_->connectionTimeout,
                                      kMaxTimeoutMs);
        const long transfer = clamp(options_->transferTimeout, kMaxTimeoutMs);
        set(CURLOPT_CONNECTTIMEOUT_MS, connection);
        set(CURLOPT_TIMEOUT_MS, transfer);
        VYN_LOG_DEBUG(kLogger) << "Request " << data_->formattedRequestID() << " configured with: "
                               << "connection timeout " << connection << " msec"
                               << ", transfer timeout " << transfer << " msec";
    }

private:
    void readBodyFromFile() {
        set(CURLOPT_READFUNCTION, &CurlHttpUtils::curlReadFileData);
        set(CURLOPT_READDATA, &wrapper_);
        // A 307 or an authentication round makes libcurl send the body again from its start.
        set(CURLOPT_SEEKFUNCTION, &CurlHttpUtils::curlSeekFileData);
        set(CURLOPT_SEEKDATA, &wrapper_);
    }

    void setBody() {
        if (!options_->body.isEmpty()) {
            vyn::SecureBuffer plain;
            options_->body.decryptInto(plain);
            vyn::wipeString(wrapper_.bodyText);
            wrapper_.bodyText.assign(plain.c_str(), static_cast<std::size_t>(plain.length()));
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(wrapper_.bodyText.size()));
            set(CURLOPT_POSTFIELDS, wrapper_.bodyText.c_str());
            return;
        }
        wrapper_.bodyBytes = options_->bodyBytes;
        const void* bytes = wrapper_.bodyBytes.empty() ? static_cast<const void*>(kEmptyBody)
                                                       : static_cast<const void*>(wrapper_.bodyBytes.data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(wrapper_.bodyBytes.size()));
        set(CURLOPT_POSTFIELDS, bytes);
    }

    void configureProxy(const Proxy& proxy) {
        VYN_LOG_DEBUG(kLogger) << "Configuring proxy data for request " << data_->formattedRequestID() << ": "
                               << proxy.serialize();
        const std::string url = proxy.getURL();
        std::string text = " URL '" + log::pii(CurlHttpUtils::maskUrlPassword(url)) + "'.";
        set(CURLOPT_PROXY, url.c_str());
        // The proxy alone decides; no_proxy of the environment must not.
        set(CURLOPT_NOPROXY, "");
        set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
        set(CURLOPT_PROXYHEADER, nullptr);
        const std::string withScheme = HttpUtils::extractProtocolFromHttpUrl(url).empty() ? "http://" + url : url;
        if (HttpUtils::extractPortFromHttpUrl(withScheme) == 0) {
            text += " Use default proxy port 80.";
            set(CURLOPT_PROXYPORT, kDefaultProxyPort);
        }
        if (const long type = curlProxyType(proxy.getType()); type >= 0) {
            set(CURLOPT_PROXYTYPE, type);
        }
        text += " Set authentication.";
        const std::string user = proxy.getUsername();
        set(CURLOPT_PROXYUSERNAME, user.c_str());
        {
            vyn::SecureBuffer password;
            proxy.getPassword().decryptInto(password);
            set(CURLOPT_PROXYPASSWORD, password.c_str());
        }
        if (const long scheme = curlProxyAuth(proxy.getAuthenticationType()); scheme >= 0) {
            set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(scheme));
        }
        text += " authtype:" + std::to_string(static_cast<unsigned int>(proxy.getAuthenticationType()));
        VYN_LOG_INFO(kLogger) << "Request " << data_->formattedRequestID() << " proxy configuration:" << text;
    }

    static long curlProxyType(ProxyType::Type type) {
        switch (type) {
            case ProxyType::HTTP:
                return CURLPROXY_HTTP;
            case ProxyType::HTTP_1_0:
                return CURLPROXY_HTTP_1_0;
            case ProxyType::SOCKS4:
                return CURLPROXY_SOCKS4;
            case ProxyType::SOCKS4A:
                return CURLPROXY_SOCKS4A;
            case ProxyType::SOCKS5:
                return CURLPROXY_SOCKS5;
            case ProxyType::SOCKS5_HOSTNAME:
                return CURLPROXY_SOCKS5_HOSTNAME;
        }
        return -1;
    }

    static long curlProxyAuth(ProxyAuthentication::Type type) {
        switch (type) {
            case ProxyAuthentication::ANY:
                return static_cast<long>(CURLAUTH_ANY);
            case ProxyAuthentication::BASIC:
                return static_cast<long>(CURLAUTH_BASIC);
            case ProxyAuthentication::DIGEST:
                return static_cast<long>(CURLAUTH_DIGEST);
            case ProxyAuthentication::NTLM:
                return static_cast<long>(CURLAUTH_NTLM);
            case ProxyAuthentication::NEGOTIATE:
                return static_cast<long>(CURLAUTH_NEGOTIATE);
        }
        return -1;
    }

    const std::shared_ptr<HttpRequestData>& data_;
    EasyCURLConnection& connection_;
    CURL* const handle_;
    const std::shared_ptr<HttpRequestOptions>& options_;
    RequestWrapper& wrapper_;
    platform::CurlOptionJournal* const journal_;
};

}  // namespace

bool CurlHttpUtils::configureEasyRequest(const std::shared_ptr<HttpRequestData>& requestData) {
    const auto options = requestData->requestWrapper.request->getOptions();
    VYN_LOG_INFO(kLogger) << "*-----* "
                          << "Configuring request " << requestData->formattedRequestID() << " "
                          << options->methodToString() << " "
                          << log::pii(loggableUrl(requestData->requestWrapper.request));
    const auto connection = requestData->getCurlConnection();
    if (!connection) {
        VYN_LOG_ERROR(kLogger) << "Unable to configure the easy request. The provided HttpRequestData does not own an "
                                  "EasyCURLConnection";
        return false;
    }
    CURL* const handle = connection->get();
    Configuration configuration(requestData, *connection, options);

    platform::CurlOptionJournal::open(std::shared_ptr<platform::CurlOptionJournal>(connection, &connection->journal),
                                      handle);
    connection->holdsDefaults = false;
    // However the configuration ends, this thread lets go of the journal; a policy's options still reach it.
    const struct Release {
        platform::CurlOptionJournal& journal;
        ~Release() { journal.release(); }
    } release{connection->journal};
    requestData->answerStatus = 0;
    requestData->answerFromProxy = false;
    requestData->answerStarting = true;
    requestData->cookieReceived = false;
    setHeadersFromHttpRequestData(requestData);
    configuration.set(CURLOPT_HEADERFUNCTION, &onHeader);
    configuration.set(CURLOPT_HEADERDATA, connection.get());
    configuration.encodeUrl();
    setUrl(requestData);
    if (!configuration.testTransferFile()) {
        return false;
    }
    configuration.setMethod();
    configuration.setUploadBuffer();
    configuration.set(CURLOPT_WRITEFUNCTION, &onBody);
    configuration.set(CURLOPT_WRITEDATA, connection.get());
    configuration.setAuthentication();
    configuration.setProxy();
    configuration.set(CURLOPT_ERRORBUFFER, connection->errorBuffer);
    configuration.set(CURLOPT_DEBUGFUNCTION, &onTrace);
    configuration.set(CURLOPT_DEBUGDATA, connection.get());
    if (!options->multiformParts.empty()) {
        if (!configureMultiformRequest(requestData)) {
            return false;
        }
        configuration.set(CURLOPT_HTTPPOST, requestData->requestWrapper.formFirst);
    }
    if (options->followRedirects) {
        configuration.set(CURLOPT_FOLLOWLOCATION, 1L);
        configuration.set(CURLOPT_MAXREDIRS, kMaxRedirects);
    }
    if (options->forbidReuse) {
        configuration.set(CURLOPT_FORBID_REUSE, 1L);
        VYN_LOG_INFO(kLogger) << "Setting curl option CURLOPT_FORBID_REUSE to true";
    }
    configuration.setProgress();
    // The trace callback reads libcurl's informational text and request heads, which libcurl writes only in verbose
    // mode. Without a proxy they serve the debug log alone, and on a kept connection libcurl's writing them costs a
    // small request a fifth of its time.
    requestData->traced = requestData->response.throughProxy || log::isEnabled(VYN_LOG_LEVEL_DEBUG);
    configuration.set(CURLOPT_VERBOSE, requestData->traced ? 1L : 0L);
    configuration.setLowSpeedLimit();
    configuration.setTls();
    configuration.setCookies();
    configuration.set(CURLOPT_NOSIGNAL, 1L);
    configuration.setTimeouts();
    return true;
}

bool CurlHttpUtils::configureMultiformRequest(const std::shared_ptr<HttpRequestData>& requestData) {
    const auto options = requestData->requestWrapper.request->getOptions();
    RequestWrapper& wrapper = requestData->requestWrapper;
    // Another attempt of the same request builds the form again rather than adding every part a second time.
    wrapper.freeForm();
    wrapper.partHeaders.clear();
    for (const auto& part : options->multiformParts) {
        auto headers = std::make_shared<CurlHeaders>(part->headers);
        headers->appendHeaderForSNI("Host", options->url, options->useSNI());
        wrapper.partHeaders.push_back(headers);
        VYN_LOG_DEBUG(kLogger) << "Adding " << log::pii(part->name + ", " + part->content);
        CURLFORMcode code = CURL_FORMADD_OK;
        switch (part->type) {
            case MultiformPart::FROM_FILE:
                code = curl_formadd(&wrapper.formFirst, &wrapper.formLast, CURLFORM_COPYNAME, part->name.c_str(),
                                    CURLFORM_FILE, part->filePath.c_str(), CURLFORM_CONTENTHEADER, headers->get(),
                                    CURLFORM_END);
                break;
            case MultiformPart::FROM_STRING:
                if (wrapper.formFirst == nullptr) {
                    VYN_LOG_DEBUG(kLogger) << "Items are in fact null.";
                }
                code = curl_formadd(&wrapper.formFirst, &wrapper.formLast, CURLFORM_COPYNAME, part->name.c_str(),
                                    CURLFORM_COPYCONTENTS, part->content.c_str(), CURLFORM_CONTENTHEADER,
                                    headers->get(), CURLFORM_END);
                break;
            case MultiformPart::FROM_BUFFER:
                code = curl_formadd(&wrapper.formFirst, &wrapper.formLast, CURLFORM_COPYNAME, part->name.c_str(),
                                    CURLFORM_BUFFERPTR, part->buffer, CURLFORM_BUFFERLENGTH,
                                    static_cast<long>(part->bufferLength), CURLFORM_CONTENTHEADER, headers->get(),
                                    CURLFORM_END);
                break;
        }
        if (code != CURL_FORMADD_OK) {
            VYN_LOG_ERROR(kLogger) << "Fail to add multiform part - CURLFORMcode: " << static_cast<int>(code);
            return false;
        }
    }
    return true;
}

bool CurlHttpUtils::addOauthToken(const std::shared_ptr<HttpRequestData>& requestData) {
    const auto options = requestData->requestWrapper.request->getOptions();
    std::string label = "OAUTH";
    bool result = true;
    const auto& credentials = options->credentials;
    if (credentials && !credentials->token.isEmpty()) {
        label += " with token";
        vyn::SecureBuffer token;
        credentials->token.decryptInto(token);
        std::string value = std::string("Bearer ") + token.c_str();
        auto& headers = requestData->requestWrapper.requestHeaders;
        if (!headers || headers->get() == nullptr) {
            auto list = std::make_shared<HeaderList>(HeaderList{{"Authorization", value}});
            result = setHeaders(requestData, list);
            vyn::wipeString(list->front().second);
        } else if (!isSafeHeaderText(value)) {
            VYN_LOG_ERROR(kLogger) << "Fail to append header to list, header info: Authorization";
        } else {
            std::string line = "Authorization: " + value;
            curl_slist_append(headers->get(), line.c_str());
            vyn::wipeString(line);
        }
        vyn::wipeString(value);
    }
    VYN_LOG_DEBUG(kLogger) << "Using authentication " << label;
    return result;
}

void CurlHttpUtils::closeFile(FILE** stream) {
    if (stream != nullptr && *stream != nullptr) {
        std::fclose(*stream);
        *stream = nullptr;
    }
}

CURLcode CurlHttpUtils::closeTransferFiles(const std::shared_ptr<HttpRequestData>& requestData, CURLcode code) {
    RequestWrapper& wrapper = requestData->requestWrapper;
    if (wrapper.downloadStream != nullptr) {
        bool failed = std::fflush(wrapper.downloadStream) != 0 || std::ferror(wrapper.downloadStream) != 0;
        failed = std::fclose(wrapper.downloadStream) != 0 || failed;
        wrapper.downloadStream = nullptr;
        if (failed && code == CURLE_OK) {
            VYN_LOG_WARNING(kLogger) << "Failed to write data to file '" << log::pii(loggableFilePath(wrapper))
                                     << "'. Removing the file and aborting transfer.";
            struct stat status {};
            if (::stat(wrapper.filePath.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
                std::remove(wrapper.filePath.c_str());
            }
            code = CURLE_WRITE_ERROR;
        }
    }
    wrapper.closeFile(wrapper.uploadStream);
    return codeAfterConnectionRefusal(*requestData, code);
}

long getFileSize(const std::string& path) {
    FILE* stream = nullptr;
    if (!RequestWrapper::openFile(path, "rb", stream)) {
        VYN_LOG_WARNING(kLogger) << "Unable to open the file in order to get the size.";
        return 0;
    }
    long size = 0;
    if (fseeko(stream, 0, SEEK_END) == 0) {
        size = static_cast<long>(ftello(stream));
        fseeko(stream, 0, SEEK_SET);
    }
    VYN_LOG_INFO(kLogger) << "file size: " << size;
    std::fclose(stream);
    return size;
}

}  // namespace vyn::http
