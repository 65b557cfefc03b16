#pragma once

#include <memory>
#include <string>

#include <curl/curl.h>

#include "vyn/http/HttpRequestOptions.h"

namespace vyn::http {

/// Owns one libcurl list of header lines, which may carry credentials: the lines are zeroed before the list is freed.
///
/// Held by shared ownership by whatever keeps it alive for the transfer that uses it.
class CurlHeaders {
public:
    /// One "name: value" line per pair, in order. A pair whose name or value holds CR, LF or NUL would inject lines
    /// of its own, and is left out with an error that names only its index.
    explicit CurlHeaders(const std::shared_ptr<HeaderList>& headers);
    ~CurlHeaders();
    CurlHeaders(const CurlHeaders&) = delete;
    CurlHeaders& operator=(const CurlHeaders&) = delete;

    /// With `useSNI` set, appends "headerName: host[:port]" for the host and port of `url` as libcurl reads them.
    void appendHeaderForSNI(const std::string& headerName, const std::string& url, bool useSNI);

    /// The head of the list, null while it is empty; for CURLOPT_HTTPHEADER and CURLFORM_CONTENTHEADER.
    curl_slist* get() const { return list_; }

private:
    bool append(std::string& line);

    curl_slist* list_ = nullptr;
};

/// Whether the text may stand in a header line as it is: no CR, LF or NUL.
bool isSafeHeaderText(const std::string& text);

}  // namespace vyn::http
