#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

    /// Whether the lines are one "name: value" line for each pair of `headers`, in order, and no other, none withheld.
    bool holdsExactly(const HeaderList& headers) const;

    /// Whether a line named `name` (in any case) carries a value, or has one withheld.
    bool carries(std::string_view name) const;
    /// Cuts each line named `name` that carries a value back to "name:", which libcurl does not send, and keeps the
    /// value until restore() puts it back.
    void withhold(std::string_view name);
    /// Puts back every value that withhold() cut, and wipes the kept copies.
    void restore();

private:
    /// A value cut from its line, which it goes back to at `offset`.
    struct Withheld {
        curl_slist* item;
        std::size_t offset;
        std::string value;
    };

    bool append(std::string& line);

    curl_slist* list_ = nullptr;
    std::vector<Withheld> withheld_;
};

/// Whether the text may stand in a header line as it is: no CR, LF or NUL.
bool isSafeHeaderText(const std::string& text);

}  // namespace vyn::http
