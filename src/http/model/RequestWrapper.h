#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "vyn/framework/SecureByteVector.h"
#include "vyn/http/Request.h"

namespace vyn::http {

class CurlHeaders;

/// What a transfer does with a file.
struct HTTPFileOperation {
    enum Method {
        /// The body is written to the file.
        DOWNLOAD = 0,
        /// The body is read from the file.
        UPLOAD = 1,
        NONE = 2,
    };
};

/// Binds a request to what one transfer needs besides its options: the URL as the host gave it, the file of a
/// download or upload with its stream, the header lists and the form handed to libcurl, and the decrypted body.
///
/// Owns its streams, header lists and form, and releases them when destroyed; used by the thread that runs the
/// transfer and by libcurl's callbacks on that thread.
class RequestWrapper {
public:
    explicit RequestWrapper(std::shared_ptr<Request> request);
    RequestWrapper(std::shared_ptr<Request> request, double lastReportedProgress, HTTPFileOperation::Method operation,
                   std::string filePath);
    ~RequestWrapper();
    RequestWrapper(const RequestWrapper&) = delete;
    RequestWrapper& operator=(const RequestWrapper&) = delete;

    /// Opens `path` into `stream` unless the stream is already open. Refuses an empty path or mode, and a
    /// directory, which the C library would open as if it were a file.
    static bool openFile(const std::string& path, const std::string& mode, FILE*& stream);

    /// Closes the stream, if open, with the debug line that names the file as the request allows.
    void closeFile(FILE*& stream);
    /// Frees the form built from the parts, so that it can be built again for another attempt.
    void freeForm();

    const std::shared_ptr<Request> request;
    /// The options' URL when the wrapper was built; failover and edge rewriting change only the options.
    const std::string url;
    double lastReportedProgress = 0;
    HTTPFileOperation::Method fileOperation = HTTPFileOperation::NONE;
    std::string filePath;
    FILE* downloadStream = nullptr;
    FILE* uploadStream = nullptr;
    std::shared_ptr<CurlHeaders> requestHeaders;
    curl_httppost* formFirst = nullptr;
    curl_httppost* formLast = nullptr;
    std::vector<std::shared_ptr<CurlHeaders>> partHeaders;
    /// Wiped when the wrapper is destroyed.
    std::string bodyText;
    vyn::SecureByteVector bodyBytes;
};

}  // namespace vyn::http
