#include <cstring>
#include <tuple>

#include <sys/stat.h>

#include "framework/util/Ascii.h"
#include "http/curl/CurlHttpUtils.h"
#include "http/tls/RequestTls.h"
#include "http/transfer/EasyCURLConnection.h"
#include "http/transfer/HttpRequestData.h"
#include "http/utils/CurlHeaders.h"
#include "platform/logger/Log.h"
#include "vyn/framework/SecureString.h"
#include "vyn/framework/SecureWipe.h"
#include "vyn/http/HttpClientListener.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

constexpr double kProgressStep = 102400;
/// A body announced up to this size gets its memory at once; a larger announcement is not trusted that far.
constexpr curl_off_t kMaxBodyReserve = curl_off_t{1} << 30;
constexpr std::size_t kHeaderReserve = 16;

bool isCancelled(const RequestWrapper& wrapper) {
    return wrapper.request && wrapper.request->isCancelled();
}

/// The line without its end: CR LF, or a bare LF from a server that sends only that.
std::string_view withoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

/// A "Set-Cookie" line, in any letter case and after any whitespace. Only its start needs trimming: whitespace at the
/// end cannot reach into the name.
bool isCookieLine(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && ascii::isSpace(line[start])) {
        ++start;
    }
    line.remove_prefix(start);
    // Most lines fail at their first letter; only an 's' is worth the whole comparison.
    return !line.empty() && ascii::toLower(line.front()) == 's' && ascii::istartsWith(line, "set-cookie");
}

bool isStatusLine(std::string_view line) {
    return line.substr(0, 5) == "HTTP/";
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The three digits after the version, or 0 when the line does not hold them there.
int statusOf(std::string_view statusLine) {
    const auto blank = statusLine.find(' ');
    if (blank == std::string_view::npos) {
        return 0;
    }
    const std::string_view code = statusLine.substr(blank + 1, 4);
    if (code.size() < 3 || !isDigit(code[0]) || !isDigit(code[1]) || !isDigit(code[2]) ||
        (code.size() == 4 && code[3] != ' ')) {
        return 0;
    }
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

/// Whether libcurl reads another answer after the one whose head just ended: the final answer after an interim
/// one, the next hop's after a redirect it follows, a second round after an authentication challenge, the
/// origin's after a proxy's answer to CONNECT.
bool anotherAnswerFollows(const HttpRequestData& requestData) {
    const int status = requestData.answerStatus;
    if (requestData.answerFromProxy || (status >= 100 && status <= 199) || status == 401 || status == 407) {
        return true;
    }
    return status >= 300 && status <= 399 && requestData.requestWrapper.request &&
           requestData.requestWrapper.request->getOptions()->followRedirects;
}

[[gnu::cold, gnu::noinline]] void logHeaderBlock(HttpRequestData& requestData) {
    std::string text;
    for (const auto& header : *requestData.response.headers) {
        text += header.first + ": " + (isReceivedHeaderLoggable(header) ? header.second : "Redacted by client") + "\n";
    }
    VYN_LOG_DEBUG(kLogger) << "Request " << requestData.formattedRequestID() << " got CR-LF pair.  Accumulated headers:"
                           << "\n"
                           << text;
}

// The rare paths of the header callback stay out of its body, so that the frame every line pays for holds no log
// line and no string of theirs.
[[gnu::noinline]] void startAnswer(HttpRequestData& requestData, std::string_view statusLine) {
    VYN_LOG_DEBUG(kLogger) << "Request " << requestData.formattedRequestID() << " got status line: " << statusLine;
    requestData.answerStarting = false;
    requestData.answerStatus = statusOf(statusLine);
    auto& headers = *requestData.response.headers;
    // An answer carries a dozen headers or so: one reservation spares the list its regrowths.
    headers.reserve(kHeaderReserve);
    if (!headers.empty()) {
        VYN_LOG_DEBUG(kLogger) << "For request " << requestData.formattedRequestID() << ", removing " << headers.size()
                               << " previous headers because a new response is starting";
        headers.clear();
    }
}

/// A redirect of the origin that libcurl follows leads to a server whose identity is derived afresh. A proxy's
/// answer to CONNECT is no redirect, whatever it carries.
[[gnu::noinline]] void followLocation(HttpRequestData& requestData, const std::string& location) {
    requestData.response.locations->push_back(location);
    const auto options = requestData.requestWrapper.request->getOptions();
    if (!options->followRedirects || requestData.answerFromProxy || requestData.answerStatus < 300 ||
        requestData.answerStatus > 399) {
        return;
    }
    auto* const connection = requestData.lentConnection();
    std::string currentUrl = connection ? hopUrl(connection->get(), requestData) : std::string();
    if (currentUrl.empty()) {
        currentUrl = options->url;
    }
    const std::string next = CurlHttpUtils::resolveUrl(currentUrl, location);
    const bool hostChanged = !ascii::iequals(CurlHttpUtils::urlHost(currentUrl), CurlHttpUtils::urlHost(next));
    clearIdentityInformationOnRedirect(&requestData, hostChanged);
}

// The header callback's own lines, written out of its body but under its name (`function`).
#define VYN_LOG_AS(level, function)      \
    if (!::vyn::log::isEnabled(level)) { \
    } else                               \
        ::vyn::log::LogLine(kLogger, (level), __FILE__, __LINE__, (function)).stream()

[[gnu::cold, gnu::noinline]] void warnInvalidBlock(const char* function) {
    VYN_LOG_AS(VYN_LOG_LEVEL_WARNING, function) << "The string libCURL provided is invalid.";
}

[[gnu::cold, gnu::noinline]] void logCancelledHeader(const char* function, const HttpRequestData& requestData) {
    VYN_LOG_AS(VYN_LOG_LEVEL_INFO, function)
        << "Request " << requestData.formattedRequestID() << " has been canceled, not processing the header.";
}

[[gnu::cold, gnu::noinline]] void warnShortLine(const char* function, std::string_view block) {
    VYN_LOG_AS(VYN_LOG_LEVEL_WARNING, function)
        << "Got header line with unexpected length " << block.size() << " and content: " << block;
}

#undef VYN_LOG_AS

void takeHeaderLine(HttpRequestData& requestData, std::string_view line) {
    if (requestData.answerStarting && isStatusLine(line)) {
        startAnswer(requestData, line);
        return;
    }
    requestData.answerStarting = false;
    std::string_view name;
    std::string_view value;
    if (!splitHeaderLine(line, name, value)) {
        return;
    }
    // The name and the value are built where the list keeps them, rather than built and moved there.
    const auto& header = requestData.response.headers->emplace_back(
        std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(value));
    if (ascii::iequals(header.first, "LOCATION")) {
        followLocation(requestData, header.second);
    }
}

void appendToBody(HttpRequestData& requestData, const char* data, std::size_t size) {
    std::string& body = requestData.response.body;
    if (body.empty()) {
        curl_off_t announced = -1;
        auto* const connection = requestData.lentConnection();
        if (connection &&
            curl_easy_getinfo(connection->get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0 && announced <= kMaxBodyReserve) {
            body.reserve(static_cast<std::size_t>(announced));
        }
    }
    body.append(data, size);
}

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

/// Removes a partial download; a device or anything else that is not a plain file stays.
void removePartialFile(RequestWrapper& wrapper) {
    wrapper.closeFile(wrapper.downloadStream);
    if (isRegularFile(wrapper.filePath) && std::remove(wrapper.filePath.c_str()) != 0) {
        VYN_LOG_WARNING(kLogger) << "Failed to remove the file '" << log::pii(CurlHttpUtils::loggableFilePath(wrapper))
                                 << "'.";
    }
}

/// False when the block could not be written to the download file, which is then removed.
bool writeToDownload(HttpRequestData& requestData, const char* data, std::size_t size) {
    RequestWrapper& wrapper = requestData.requestWrapper;
    if (!RequestWrapper::openFile(wrapper.filePath, "wb", wrapper.downloadStream)) {
        VYN_LOG_WARNING(kLogger) << "For request " << requestData.formattedRequestID() << ", unable to open the file '"
                                 << log::pii(CurlHttpUtils::loggableFilePath(wrapper))
                                 << "' for writing, aborting transfer.";
        return false;
    }
    const auto options = wrapper.request->getOptions();
    if (requestData.response.code != 200 && !CurlHttpUtils::isFileProtocol(options->url)) {
        VYN_LOG_WARNING(kLogger) << "The request " << requestData.formattedRequestID()
                                 << " has chosen to write data to a file but the response code indicated an error, "
                                    "appending the data to the response body instead.";
        appendToBody(requestData, data, size);
        return true;
    }
    if (std::fwrite(data, 1, size, wrapper.downloadStream) != size || std::ferror(wrapper.downloadStream) != 0) {
        VYN_LOG_WARNING(kLogger) << "Failed to write data to file '"
                                 << log::pii(CurlHttpUtils::loggableFilePath(wrapper))
                                 << "'. Removing the file and aborting transfer.";
        removePartialFile(wrapper);
        return false;
    }
    return true;
}

std::size_t takeBody(HttpRequestData& requestData, char* data, std::size_t size) {
    if (isCancelled(requestData.requestWrapper)) {
        VYN_LOG_INFO(kLogger) << "Request " << requestData.formattedRequestID()
                              << " has been canceled, not processing the response.";
        return 0;
    }
    if (!CurlHttpUtils::getResponseCode(&requestData)) {
        VYN_LOG_WARNING(kLogger) << "Failed to get the response code for request " << requestData.formattedRequestID()
                                 << ".";
    }
    const RequestWrapper& wrapper = requestData.requestWrapper;
    if (wrapper.fileOperation == HTTPFileOperation::DOWNLOAD && !wrapper.filePath.empty()) {
        if (!writeToDownload(requestData, data, size)) {
            return 0;
        }
    } else {
        appendToBody(requestData, data, size);
    }
    vyn::secureZero(data, static_cast<std::uint32_t>(size));
    requestData.receivedByteCount += size;
    return size;
}

void reportProgress(HttpRequestData& requestData, double total, double now) {
    RequestWrapper& wrapper = requestData.requestWrapper;
    if (now - wrapper.lastReportedProgress < kProgressStep && !(total > 0 && now == total)) {
        return;
    }
    wrapper.lastReportedProgress = now;
    if (const auto listener = wrapper.request->getListener()) {
        ProgressData progress;
        progress.total = total;
        progress.now = now;
        listener->onProgress(requestData.requestId, progress);
    }
}

/// As libcurl keeps a custom Authorization header from another host, so it keeps the edge's token: its value is
/// withheld while the transfer is away from the first host, and given back when a redirect returns there.
void keepEdgeAuthWithFirstHost(HttpRequestData& requestData) {
    static constexpr std::string_view kEdgeAuth = "X-EdgeAuth";
    const auto& headers = requestData.requestWrapper.requestHeaders;
    // Most requests carry no token: they need no parse of the URLs.
    if (!headers || !headers->carries(kEdgeAuth)) {
        return;
    }
    auto* const connection = requestData.lentConnection();
    const char* url = nullptr;
    if (!connection || curl_easy_getinfo(connection->get(), CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK ||
        url == nullptr) {
        return;
    }
    if (CurlHttpUtils::isSameOrigin(url, requestData.firstHopUrl)) {
        headers->restore();
    } else {
        headers->withhold(kEdgeAuth);
    }
}

std::size_t readUpload(RequestWrapper& wrapper, char* buffer, std::size_t wanted) {
    if (!RequestWrapper::openFile(wrapper.filePath, "rb", wrapper.uploadStream)) {
        VYN_LOG_WARNING(kLogger) << "Unable to open the file " << log::pii(CurlHttpUtils::loggableFilePath(wrapper))
                                 << " for reading, aborting transfer.";
        return CURL_READFUNC_ABORT;
    }
    if (std::ferror(wrapper.uploadStream) != 0) {
        return CURL_READFUNC_ABORT;
    }
    const std::size_t read = std::fread(buffer, 1, wanted, wrapper.uploadStream);
    // A short read is the end of the file only when the stream says so; anything else must not pass for the end.
    if (read < wanted && std::ferror(wrapper.uploadStream) != 0) {
        VYN_LOG_WARNING(kLogger) << "Failed to read the file " << log::pii(CurlHttpUtils::loggableFilePath(wrapper))
                                 << ", aborting transfer.";
        return CURL_READFUNC_ABORT;
    }
    return read;
}

}  // namespace

std::size_t CurlHttpUtils::curlHeaderCallback(char* data, std::size_t size, std::size_t count, void* userData) {
    const std::size_t taken = size * count;
    auto* requestData = static_cast<HttpRequestData*>(userData);
    if (requestData == nullptr) {
        VYN_LOG_WARNING(kLogger) << "Private user object is NULL.";
        return taken;
    }
    // The block is judged as isValidCurlString judges it, here in line: the callback runs for every header line.
    if (data == nullptr) {
        warnInvalidBlock(__PRETTY_FUNCTION__);
        return taken;
    }
    // libcurl has taken the cookie into the handle's jar whatever becomes of the line here.
    if (isCookieLine(std::string_view(data, taken))) {
        requestData->cookieReceived = true;
    }
    const bool bareLineFeed = taken == 1 && data[0] == '\n';
    if (!bareLineFeed && (size == 0 || count == 0 || taken < 2)) {
        warnInvalidBlock(__PRETTY_FUNCTION__);
        return taken;
    }
    try {
        if (isCancelled(requestData->requestWrapper)) {
            logCancelledHeader(__PRETTY_FUNCTION__, *requestData);
            return 0;
        }
        const std::string_view line = withoutLineEnd(std::string_view(data, taken));
        if (line.empty()) {
            if (log::isEnabled(VYN_LOG_LEVEL_DEBUG)) {
                logHeaderBlock(*requestData);
            }
            requestData->answerStarting = anotherAnswerFollows(*requestData);
        } else if (taken < 3) {
            warnShortLine(__PRETTY_FUNCTION__, std::string_view(data, taken));
        } else {
            takeHeaderLine(*requestData, line);
        }
    } catch (...) {
        return 0;
    }
    return taken;
}

std::size_t CurlHttpUtils::curlWriteCallback(char* data, std::size_t size, std::size_t count, void* userData) {
    auto* requestData = static_cast<HttpRequestData*>(userData);
    if (requestData == nullptr) {
        VYN_LOG_WARNING(kLogger) << "Private user object is NULL.";
        return 0;
    }
    try {
        return takeBody(*requestData, data, size * count);
    } catch (...) {
        // Out of memory for the body, typically: the transfer ends with a write error.
        return 0;
    }
}

std::size_t CurlHttpUtils::curlReadFileData(char* buffer, std::size_t size, std::size_t count, void* userData) {
    auto* wrapper = static_cast<RequestWrapper*>(userData);
    if (wrapper == nullptr) {
        return CURL_READFUNC_ABORT;
    }
    try {
        return readUpload(*wrapper, buffer, size * count);
    } catch (...) {
        return CURL_READFUNC_ABORT;
    }
}

int CurlHttpUtils::curlSeekFileData(void* userData, curl_off_t offset, int origin) {
    auto* wrapper = static_cast<RequestWrapper*>(userData);
    if (wrapper == nullptr || !RequestWrapper::openFile(wrapper->filePath, "rb", wrapper->uploadStream)) {
        return CURL_SEEKFUNC_FAIL;
    }
    std::clearerr(wrapper->uploadStream);
    return fseeko(wrapper->uploadStream, static_cast<off_t>(offset), origin) == 0 ? CURL_SEEKFUNC_OK
                                                                                  : CURL_SEEKFUNC_FAIL;
}

int CurlHttpUtils::curlProgressFunction(void* userData, double downloadTotal, double downloadNow, double uploadTotal,
                                        double uploadNow) {
    auto* requestData = static_cast<HttpRequestData*>(userData);
    if (requestData == nullptr) {
        VYN_LOG_WARNING(kLogger) << "Private user object is NULL.";
        return 0;
    }
    try {
        RequestWrapper& wrapper = requestData->requestWrapper;
        if (isCancelled(wrapper)) {
            VYN_LOG_INFO(kLogger) << "Cancelling request " << requestData->formattedRequestID() << " to URL "
                                  << log::pii(loggableUrl(wrapper.request));
            return 1;
        }
        switch (wrapper.fileOperation) {
            case HTTPFileOperation::UPLOAD:
                reportProgress(*requestData, uploadTotal, uploadNow);
                break;
            case HTTPFileOperation::DOWNLOAD:
            case HTTPFileOperation::NONE:
                reportProgress(*requestData, downloadTotal, downloadNow);
                break;
        }
    } catch (...) {
        // The listener's failure is not the transfer's.
    }
    return 0;
}

int CurlHttpUtils::curlPrereqCallback(void* userData, char* /*primaryIp*/, char* /*localIp*/, int /*primaryPort*/,
                                      int /*localPort*/) {
    auto* requestData = static_cast<HttpRequestData*>(userData);
    if (requestData == nullptr) {
        return CURL_PREREQFUNC_OK;
    }
    try {
        auto* const connection = requestData->lentConnection();
        if (!connection || !mayUseConnection(connection->get(), *requestData)) {
            return CURL_PREREQFUNC_ABORT;
        }
        keepEdgeAuthWithFirstHost(*requestData);
    } catch (...) {
        // Without memory to judge the hop, the request is not sent.
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

}  // namespace vyn::http
