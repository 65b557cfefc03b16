#pragma once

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
};

}  // namespace vyn::http
