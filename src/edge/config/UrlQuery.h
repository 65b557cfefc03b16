#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vyn::edge {

/// Appends query parameters to a URL being written: "?" before the first, "&" before each further one.
class UrlQuery {
public:
    explicit UrlQuery(std::ostream& url) : url_(url) {}

    void add(std::string_view parameter) {
        url_ << (first_ ? '?' : '&') << parameter;
        first_ = false;
    }

private:
    std::ostream& url_;
    bool first_ = true;
};

/// Every byte but the unreserved characters of RFC 3986 (letters, digits, "-", ".", "_", "~") as "%XX", so that
/// a value cannot add parameters or end the query.
std::string percentEncode(std::string_view value);

}  // namespace vyn::edge
