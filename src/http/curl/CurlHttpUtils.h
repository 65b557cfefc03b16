#pragma once

// The class lives in the public header; what only the layer itself uses sits here beside its sources.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "vyn/http/CurlHttpUtils.h"
#include "vyn/http/HttpRequestOptions.h"

namespace vyn::http {

class HttpRequestData;

/// The size of the file at `path`, or 0 when it cannot be opened.
long getFileSize(const std::string& path);

/// A received header line, without its line end, split at its first colon; the value has no blanks around it.
/// Two empty strings, and a warning, for a line without a colon.
std::pair<std::string, std::string> buildHeaderPair(std::string_view line);
/// The same parts as views into the line, for whoever builds the strings in their place; false, and no warning,
/// for a line without a colon. Inline, as the header callback splits every line of every answer.
inline bool splitHeaderLine(std::string_view line, std::string_view& name, std::string_view& value) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    name = line.substr(0, colon);
    // Walked by hand: a search for either of two characters costs a library call per character.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = colon + 1;
    while (begin < line.size() && isBlank(line[begin])) {
        ++begin;
    }
    std::size_t end = line.size();
    while (end > begin && isBlank(line[end - 1])) {
        --end;
    }
    value = line.substr(begin, end - begin);
    return true;
}

/// Clears the identities of the server that answered with a redirect. `hostChanged` tells whether the redirect
/// leads to another host; on the same host the server name and the server's host name stay.
void clearIdentityInformationOnRedirect(HttpRequestData* requestData, bool hostChanged);

/// The scheme that a proxy-authentication trace line names: the word after "using".
std::string proxyAuthSchemeFromTrace(const std::string& text);

/// Sets CURLOPT_USERPWD from the credentials; nothing for null credentials.
void setCredentials(const std::shared_ptr<Credentials>& credentials,
                    const std::shared_ptr<HttpRequestData>& requestData);

/// Whether a received header's value may be logged: its name is on the allow-list and the value is not empty.
bool isReceivedHeaderLoggable(const std::pair<std::string, std::string>& header);

}  // namespace vyn::http
