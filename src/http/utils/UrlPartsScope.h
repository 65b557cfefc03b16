#pragma once

#include <string>

namespace vyn::http {

/// While one lives on a thread, CurlHttpUtils::urlHost and urlPort parse each URL once on that thread, however often
/// the steps of a request ask for its pieces: an edge request asks a dozen times for the host and port of the same
/// few URLs. Scopes nest; when the outermost one ends, every URL it kept is forgotten, so that no URL outlives the
/// request it was kept for. Without a scope every question parses the URL anew. Only for the thread that builds it.
class UrlPartsScope {
public:
    UrlPartsScope();
    ~UrlPartsScope();
    UrlPartsScope(const UrlPartsScope&) = delete;
    UrlPartsScope& operator=(const UrlPartsScope&) = delete;

    /// The host and port of a URL as libcurl gives them (empty when it cannot parse the URL), in the form a scope
    /// keeps them.
    struct Authority {
        std::string host;
        std::string port;
    };
    /// Parses `url` anew, with or without a scope.
    static Authority read(const std::string& url);
    /// Tells the outermost scope on this thread that `url` has the host and port of `authority`, read from a URL
    /// with the same scheme and authority, so that questions about `url` do not parse it. The caller vouches that
    /// libcurl would accept `url` whenever it accepts the URL that `authority` was read from. Without a scope it
    /// does nothing.
    static void remember(const std::string& url, const Authority& authority);
};

}  // namespace vyn::http
