#pragma once

#include <memory>
#include <string>
#include <vector>

#include "http/utils/UrlPartsScope.h"
#include "vyn/edge/EdgeUtils.h"
#include "vyn/framework/PlainMutex.h"

namespace vyn::edge {

/// The process-wide EdgeUtils. The user agent is read once, when it is made. Safe on any thread.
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
    /// An edge server's place in a URL, and its host and port as libcurl reads them from that place.
    struct ServerAddress {
        std::string host;
        unsigned int tlsPort = 0;
        std::string address;
        http::UrlPartsScope::Authority authority;
    };
    /// The few edge servers are asked about on every request; beyond this many the oldest is forgotten.
    static constexpr std::size_t kServerAddresses = 8;

    /// buildTokenizedBaseUrlEncoded, giving the base only where `encoded` is not null.
    TransformHttpUrlResult::Result tokenizedBaseOf(const std::string& url, std::string* encoded);
    /// A request URL's host and port as libcurl reads them, kept by the scheme and authority that they come from.
    struct RequestPlace {
        std::string authority;
        std::string host;
        unsigned int port = 0;
    };
    /// The tokenized base of a kept place under the edge domain it was built for.
    struct EncodedBase {
        std::string domain;
        std::string plain;
        std::string encoded;
    };
    struct KnownPlace {
        std::shared_ptr<const RequestPlace> place;
        std::shared_ptr<const EncodedBase> base;  ///< null until one is built
    };
    /// Hosts come and go with the requests; beyond this many the oldest is forgotten.
    static constexpr std::size_t kPlaces = 16;

    /// No place when libcurl finds no host in the URL. Only the scheme and authority are kept, never the rest of a
    /// URL.
    KnownPlace requestPlace(const std::string& url);
    /// Nothing when the place has been forgotten since.
    void keepBase(const std::string& authority, std::shared_ptr<const EncodedBase> base);
    /// buildTransformedUrl with the request part already normalised. The request's URL-parts scope learns the
    /// URL's host and port, so that configuring the transfer does not parse the URL again.
    std::string transformedUrl(const EdgeServiceLocation& edgeServer, const std::string& tokenizedBase,
                               const std::string& normalised);
    /// Null, without logging, when the server is not known yet.
    std::shared_ptr<const ServerAddress> knownAddress(const EdgeServiceLocation& edgeServer);
    void keepAddress(std::shared_ptr<const ServerAddress> known);

    std::string userAgent;
    PlainMutex placesMutex_;
    std::vector<KnownPlace> places_ VYN_GUARDED_BY(placesMutex_);
    PlainMutex addressesMutex_;
    std::vector<std::shared_ptr<const ServerAddress>> addresses_ VYN_GUARDED_BY(addressesMutex_);
};

}  // namespace vyn::edge
