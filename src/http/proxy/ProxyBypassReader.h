#pragma once

#include <string>
#include <vector>

namespace vyn::http {

/// Decides, for one host, whether a request goes through the proxy or bypasses it.
///
/// A bypass list is a text of names separated by ';', ',' or blanks. A '*' in a name is a wildcard, and "<local>"
/// stands for every host name without a dot. Built for one decision and used by one thread.
class ProxyBypassReader {
public:
    explicit ProxyBypassReader(std::string bypassList);
    virtual ~ProxyBypassReader() = default;

    /// True when a request to `host` (a bare name or address, without scheme or port) must use the proxy; false when
    /// a name of the list matches it. An empty host or an empty list means the proxy is used.
    virtual bool isProxyRequired(std::string host);
    /// The names of the list as written: not trimmed, not case-folded, never empty.
    virtual std::vector<std::string> getBypassListTokens();
    /// Splits the stored list again and appends the names, without clearing those already split.
    virtual void parseBypassList();

private:
    std::string bypassList_;
    std::vector<std::string> tokens_;
};

/// Appends to `tokens` every maximal run of characters of `text` that holds none of `delimiters`, in order; leading,
/// trailing and repeated delimiters give no empty pieces.
void tokenize(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters);

/// True when `token` names a parent domain of `host`: a proper suffix of it that follows a '.'.
bool isLegacyWildcardMatch(const std::string& token, const std::string& host);

}  // namespace vyn::http
