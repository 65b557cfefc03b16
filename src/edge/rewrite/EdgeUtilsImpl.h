#pragma once

#include <string>

#include "vyn/edge/EdgeUtils.h"

namespace vyn::edge {

/// The process-wide EdgeUtils. The user agent is read once, when it is made.
class EdgeUtilsImpl : public EdgeUtils {
public:
    EdgeUtilsImpl();

    TransformHttpUrlResult transformHttpUrl(const std::string& url, const EdgeServiceLocation& edgeServer) override;
    TransformHttpUrlResult transformHttpUrl(const std::string& url) override;
    std::vector<common::Cookie> transformHttpCookies(const std::vector<common::Cookie>& cookies, const std::string& url,
                                                     const TransformHttpUrlResult& transformResult) override;
    std::uint32_t removeTransformedCookies(std::vector<common::Cookie>& cookies, const std::string& url) override;
    HttpCookiesResult getHttpCookies() override;
    SecureString getEdgeToken() override;
    bool isEdgeTokenVerified() override;
    bool isLUMOAllowed() override;
    std::string getUserAgent() override;
    TransformHttpUrlResult::Result buildTokenizedBaseUrlEncoded(const std::string& url,
                                                                std::string& tokenizedBase) override;

    /// In a cookie-jar line, replaces the request host by the new host in the domain field, when the cookie's
    /// domain is the request host (or "." and it), ignoring case. Changes nothing else of the line.
    static void replaceDomainInCookieRawFormat(const std::string& cookieDomain, const std::string& requestHost,
                                               const std::string& newHost, std::string& rawFormat);
    /// Puts "/" and the tokenized base in front of the cookie's path, unless the path is "/" or already rewritten.
    static void replacePathInCookieRawFormat(const std::string& cookiePath, const std::string& tokenizedBase,
                                             std::string& rawFormat);
    /// "https://" server "/" tokenized base, then the request part with its dot segments removed; empty when the
    /// server's host and port make no address.
    static std::string buildTransformedUrl(const EdgeServiceLocation& edgeServer, const std::string& tokenizedBase,
                                           const std::string& request);

private:
    /// buildTransformedUrl with the request part already normalised.
    static std::string transformedUrl(const EdgeServiceLocation& edgeServer, const std::string& tokenizedBase,
                                      const std::string& normalised);

    std::string userAgent;
};

}  // namespace vyn::edge
