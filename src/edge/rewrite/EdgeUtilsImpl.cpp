#include "edge/rewrite/EdgeUtilsImpl.h"

#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>

#include "edge/model/GlobalEdgeStateSlot.h"
#include "edge/state/GlobalEdgeStateImpl.h"
#include "framework/util/Ascii.h"
#include "http/curl/CurlHttpUtils.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/logger/Log.h"
#include "vyn/edge/Credentials.h"
#include "vyn/edge/LUMOPolicyManager.h"
#include "vyn/framework/Base64.h"
#include "vyn/framework/SecureWipe.h"
#include "vyn/http/HttpUtils.h"
#include "vyn/ip/IpUtils.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

using Result = EdgeUtils::TransformHttpUrlResult::Result;
using ConfigResult = GlobalEdgeState::GetEdgeConfigurationResult;

/// Compares lower-cased copies, and wipes them: the texts are cookie lines.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    std::string lowerA = ascii::toLower(a);
    std::string lowerB = ascii::toLower(b);
    const bool equal = lowerA == lowerB;
    wipeString(lowerA);
    wipeString(lowerB);
    return equal;
}

/// Overwrites the plain text before the string lets go of it.
struct WipedString {
    std::string text;
    ~WipedString() { wipeString(text); }
};

bool isDotSegment(std::string_view segment) {
    return segment == "." || ascii::iequals(segment, "%2e");
}

bool isDoubleDotSegment(std::string_view segment) {
    return segment == ".." || ascii::iequals(segment, "%2e%2e") || ascii::iequals(segment, ".%2e") ||
           ascii::iequals(segment, "%2e.");
}

/// The path with "." and ".." segments resolved, so that the request stays below the tokenized base that
/// precedes it on the edge server. A ".." at the top is dropped.
std::string removeDotSegments(std::string_view path) {
    std::vector<std::string_view> segments;
    bool endsInDirectory = false;
    std::size_t start = 1;  // the path begins with "/"
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        endsInDirectory = isDotSegment(segment) || isDoubleDotSegment(segment);
        if (isDoubleDotSegment(segment)) {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!isDotSegment(segment)) {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string result;
    for (const auto segment : segments) {
        result.append("/").append(segment);
    }
    if (endsInDirectory || result.empty()) {
        result.append("/");
    }
    return result;
}

/// The request part (path, query, fragment) with the path's dot segments removed.
std::string normalisedRequest(const std::string& request) {
    if (request.empty()) {
        return request;
    }
    const std::size_t pathEnd = std::min(request.find_first_of("?#"), request.size());
    return removeDotSegments(std::string_view(request).substr(0, pathEnd)) + request.substr(pathEnd);
}

/// The state's configuration as getEdgeConfiguration reads it, shared where the state is the library's own. Its type
/// is asked by typeid: a dynamic_cast across its many bases cost more than the copy it saves.
SharedEdgeConfiguration currentConfiguration(EdgeUtils& utils) {
    const auto state = GlobalEdgeStateSlot::get();
    const bool useCached = !utils.getEdgeToken().isEmpty();
    if (GlobalEdgeState& held = *state; typeid(held) == typeid(GlobalEdgeStateImpl)) {
        return static_cast<GlobalEdgeStateImpl&>(held).getSharedEdgeConfiguration(useCached);
    }
    ConfigResult copied = state->getEdgeConfiguration(useCached);
    return {std::make_shared<const EdgeConfig>(std::move(copied.edgeConfig)), copied.result};
}

/// Where the cookie line's domain field lies: before the first tab, after libcurl's HttpOnly marker.
std::pair<std::size_t, std::size_t> domainField(const std::string& rawFormat) {
    static constexpr std::string_view kHttpOnlyMarker = "#HttpOnly_";
    const std::size_t end = std::min(rawFormat.find('\t'), rawFormat.size());
    const std::size_t start =
        std::string_view(rawFormat).substr(0, end).starts_with(kHttpOnlyMarker) ? kHttpOnlyMarker.size() : 0;
    return {start, end};
}

/// "http://" or "https://" and the authority that follows, when libcurl's reading of the URL's host and port
/// depends on nothing else: libcurl ends the authority at the first "/", "?" or "#", and refuses a URL with a
/// control character or a space anywhere, which is why only printable ASCII passes. Empty for any other URL, and
/// for one with a user part, which is never kept.
std::string_view authorityOf(const std::string& url) {
    static constexpr std::size_t kLongest = 4096;
    const std::string_view text(url);
    const std::size_t start = text.starts_with("https://") ? 8 : text.starts_with("http://") ? 7 : 0;
    if (start == 0 || text.size() > kLongest) {
        return {};
    }
    const auto printable = [](char c) { return static_cast<unsigned char>(c) - 0x21u <= 0x7eu - 0x21u; };
    std::size_t end = start;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (c == '/' || c == '?' || c == '#') {
            break;
        }
        if (c == '@' || c == '\\' || !printable(c)) {
            return {};
        }
    }
    if (end == start) {
        return {};
    }
    for (std::size_t i = end; i < text.size(); ++i) {
        if (!printable(text[i])) {
            return {};
        }
    }
    return text.substr(0, end);
}

/// The server's host and port as they stand in a URL; empty, and reported, when they make no address.
std::string serverAddress(const EdgeServiceLocation& edgeServer) {
    std::string address = ip::IpUtils::appendPortToAddress(edgeServer.host, edgeServer.tlsPort);
    if (address.empty()) {
        VYN_LOG_ERROR(kLogger) << "Unable to append the port to this hostname: " << log::pii(edgeServer.host);
    }
    return address;
}

/// "https://" address "/" tokenized base, then the normalised request part, in one piece.
std::string joinUrl(const std::string& address, const std::string& tokenizedBase, const std::string& normalised) {
    static constexpr std::string_view kScheme = "https://";
    std::string url;
    url.reserve(kScheme.size() + address.size() + 1 + tokenizedBase.size() + normalised.size());
    url.append(kScheme).append(address).append("/").append(tokenizedBase).append(normalised);
    return url;
}

}  // namespace

EdgeUtils::TransformHttpUrlResult::TransformHttpUrlResult(std::deque<std::string> failoverUrls, std::string url,
                                                          Result result)
    : failoverUrls(std::move(failoverUrls)), url(std::move(url)), result(result) {}

EdgeUtils::TransformHttpUrlResult::TransformHttpUrlResult(std::deque<std::string> failoverUrls, Result result)
    : TransformHttpUrlResult(std::move(failoverUrls), std::string(), result) {}

EdgeUtils::TransformHttpUrlResult::TransformHttpUrlResult(const TransformHttpUrlResult& other) = default;
EdgeUtils::TransformHttpUrlResult::TransformHttpUrlResult(TransformHttpUrlResult&& other) noexcept = default;
EdgeUtils::TransformHttpUrlResult& EdgeUtils::TransformHttpUrlResult::operator=(const TransformHttpUrlResult& other) =
    default;
EdgeUtils::TransformHttpUrlResult& EdgeUtils::TransformHttpUrlResult::operator=(
    TransformHttpUrlResult&& other) noexcept = default;
EdgeUtils::TransformHttpUrlResult::~TransformHttpUrlResult() = default;

EdgeUtils::~EdgeUtils() = default;

std::shared_ptr<EdgeUtils>& EdgeUtils::getInstance() {
    static auto* instance = new std::shared_ptr<EdgeUtils>(std::make_shared<EdgeUtilsImpl>());
    return *instance;
}

EdgeUtilsImpl::EdgeUtilsImpl() : userAgent(QIVCoreUtils::SystemUtils::getHttpUserAgent()) {}

Result EdgeUtilsImpl::buildTokenizedBaseUrlEncoded(const std::string& url, std::string& tokenizedBase) {
    tokenizedBase.clear();
    return tokenizedBaseOf(url, &tokenizedBase);
}

Result EdgeUtilsImpl::tokenizedBaseOf(const std::string& url, std::string* encoded) {
    std::string domain = GlobalEdgeStateSlot::get()->getEdgeDomain();
    if (domain.empty()) {
        return TransformHttpUrlResult::EDGE_DOMAIN_UNAVAILABLE;
    }
    const std::string protocol = http::HttpUtils::extractProtocolFromHttpUrl(url);
    if (protocol.empty()) {
        return TransformHttpUrlResult::INVALID_URL;
    }
    // Host and port as libcurl reads them, so that the edge server reaches the host that the request names.
    const KnownPlace known = requestPlace(url);
    if (!known.place) {
        return TransformHttpUrlResult::INVALID_URL;
    }
    // The base depends on the domain and on the scheme and authority by which the place is kept.
    if (known.base && known.base->domain == domain) {
        VYN_LOG_DEBUG(kLogger) << "Base Url before encoding: " << log::pii(known.base->plain);
        if (encoded != nullptr) {
            *encoded = known.base->encoded;
        }
        return TransformHttpUrlResult::SUCCESS;
    }
    std::string plain = domain;
    plain.append("/").append(protocol).append("/").append(known.place->host);
    if (known.place->port != 0) {
        plain.append("/").append(std::to_string(known.place->port));
    }
    VYN_LOG_DEBUG(kLogger) << "Base Url before encoding: " << log::pii(plain);
    std::string base = base64urlEncode(plain.data(), static_cast<std::uint32_t>(plain.size()), false);
    if (encoded != nullptr) {
        *encoded = base;
    }
    if (!known.place->authority.empty()) {
        keepBase(known.place->authority, std::make_shared<const EncodedBase>(
                                             EncodedBase{std::move(domain), std::move(plain), std::move(base)}));
    }
    return TransformHttpUrlResult::SUCCESS;
}

EdgeUtilsImpl::KnownPlace EdgeUtilsImpl::requestPlace(const std::string& url) {
    const std::string_view key = authorityOf(url);
    if (!key.empty()) {
        PlainLock lock(placesMutex_);
        for (const auto& known : places_) {
            if (known.place->authority == key) {
                return known;
            }
        }
    }
    std::string host = http::CurlHttpUtils::urlHost(url);
    if (host.empty()) {
        return {};
    }
    KnownPlace known{std::make_shared<const RequestPlace>(
                         RequestPlace{std::string(key), std::move(host), http::CurlHttpUtils::urlPort(url)}),
                     nullptr};
    if (!key.empty()) {
        PlainLock lock(placesMutex_);
        if (places_.size() == kPlaces) {
            places_.erase(places_.begin());
        }
        places_.push_back(known);
    }
    return known;
}

void EdgeUtilsImpl::keepBase(const std::string& authority, std::shared_ptr<const EncodedBase> base) {
    PlainLock lock(placesMutex_);
    for (auto& known : places_) {
        if (known.place->authority == authority) {
            known.base = std::move(base);
            return;
        }
    }
}

std::string EdgeUtilsImpl::buildTransformedUrl(const EdgeServiceLocation& edgeServer, const std::string& tokenizedBase,
                                               const std::string& request) {
    const std::string address = serverAddress(edgeServer);
    return address.empty() ? std::string() : joinUrl(address, tokenizedBase, normalisedRequest(request));
}

std::string EdgeUtilsImpl::transformedUrl(const EdgeServiceLocation& edgeServer, const std::string& tokenizedBase,
                                          const std::string& normalised) {
    auto known = knownAddress(edgeServer);
    if (!known) {
        // Only a usable address is kept: an unusable one is reported on every request, as it is met.
        std::string address = serverAddress(edgeServer);
        if (address.empty()) {
            return {};
        }
        // The authority ends at the address, which holds no delimiter of a URL; what follows it comes from a URL
        // that libcurl has read already, so it accepts the whole URL whenever it accepts this one.
        auto authority = http::UrlPartsScope::read(joinUrl(address, std::string(), std::string()));
        known = std::make_shared<const ServerAddress>(
            ServerAddress{edgeServer.host, edgeServer.tlsPort, std::move(address), std::move(authority)});
        keepAddress(known);
    }
    std::string url = joinUrl(known->address, tokenizedBase, normalised);
    http::UrlPartsScope::remember(url, known->authority);
    return url;
}

std::shared_ptr<const EdgeUtilsImpl::ServerAddress> EdgeUtilsImpl::knownAddress(const EdgeServiceLocation& edgeServer) {
    PlainLock lock(addressesMutex_);
    for (const auto& address : addresses_) {
        if (address->tlsPort == edgeServer.tlsPort && address->host == edgeServer.host) {
            return address;
        }
    }
    return nullptr;
}

void EdgeUtilsImpl::keepAddress(std::shared_ptr<const ServerAddress> known) {
    PlainLock lock(addressesMutex_);
    if (addresses_.size() == kServerAddresses) {
        addresses_.erase(addresses_.begin());
    }
    addresses_.push_back(std::move(known));
}

namespace {

/// What both rewritings check before they build a URL: a URL, a configuration, an available HTTP edge service.
/// `reportTlsFailure` tells a failed TLS connection to the edge apart from a missing configuration; only the
/// rewriting for all edge servers does. Gives the service, or the failure to return.
std::variant<EdgeService, EdgeUtils::TransformHttpUrlResult> httpEdgeService(EdgeUtils& utils, const std::string& url,
                                                                             bool reportTlsFailure) {
    using TransformHttpUrlResult = EdgeUtils::TransformHttpUrlResult;
    if (url.empty()) {
        VYN_LOG_WARNING(kLogger) << "Failed to transform Url because the original Url is empty.";
        return TransformHttpUrlResult{{}, TransformHttpUrlResult::INVALID_URL};
    }
    const SharedEdgeConfiguration config = currentConfiguration(utils);
    if (config.result == ConfigResult::EDGE_AUTHENTICATION_FAILED) {
        VYN_LOG_WARNING(kLogger) << "Edge Authentication has failed, returning.";
        return TransformHttpUrlResult{{}, TransformHttpUrlResult::EDGE_AUTHENTICATION_FAILED};
    }
    if (reportTlsFailure && config.result == ConfigResult::SSL_CONNECTION_ERROR) {
        VYN_LOG_WARNING(kLogger) << "Edge Connection has failed with an SSL/TLS error, returning.";
        return TransformHttpUrlResult{{}, TransformHttpUrlResult::EDGE_SSL_CONNECTION_ERROR};
    }
    if (config.result != ConfigResult::SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "Failed to transform Url because Edge Configuration is not available.";
        return TransformHttpUrlResult{{}, TransformHttpUrlResult::EDGE_CONFIGURATION_UNAVAILABLE};
    }
    EdgeService httpService = config.config->getHttpEdgeService();
    if (!httpService.isServiceAvailable()) {
        VYN_LOG_WARNING(kLogger) << "Failed to transform Url because Edge Http Server is not available.";
        return TransformHttpUrlResult{{}, TransformHttpUrlResult::EDGE_HTTP_SERVER_UNAVAILABLE};
    }
    return httpService;
}

}  // namespace

EdgeUtils::TransformHttpUrlResult EdgeUtilsImpl::transformHttpUrl(const std::string& url) {
    auto checked = httpEdgeService(*this, url, true);
    if (auto* failure = std::get_if<TransformHttpUrlResult>(&checked)) {
        return std::move(*failure);
    }
    const EdgeService& httpService = std::get<EdgeService>(checked);
    std::string tokenizedBase;
    if (const Result built = buildTokenizedBaseUrlEncoded(url, tokenizedBase);
        built != TransformHttpUrlResult::SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "Failed to encode Url with TransformHttpUrlResult: " << built;
        return {{}, built};
    }
    // The same request part follows every edge server's base.
    const std::string request = normalisedRequest(http::HttpUtils::extractRequestFromHttpUrl(url));
    std::deque<std::string> urls;
    for (const auto& location : httpService.locations) {
        urls.push_back(transformedUrl(location, tokenizedBase, request));
    }
    return {std::move(urls), std::move(tokenizedBase), TransformHttpUrlResult::SUCCESS};
}

EdgeUtils::TransformHttpUrlResult EdgeUtilsImpl::transformHttpUrl(const std::string& url,
                                                                  const EdgeServiceLocation& edgeServer) {
    auto checked = httpEdgeService(*this, url, false);
    if (auto* failure = std::get_if<TransformHttpUrlResult>(&checked)) {
        return std::move(*failure);
    }
    const EdgeService& httpService = std::get<EdgeService>(checked);
    bool configured = false;
    for (const auto& location : httpService.locations) {
        configured = configured || location == edgeServer;
    }
    if (!configured) {
        VYN_LOG_WARNING(kLogger)
            << "Failed to transform Url because there's no matched HttpEdgeService found in Edge Configuration.";
        return {{}, TransformHttpUrlResult::EDGE_HTTP_SERVER_UNAVAILABLE};
    }
    std::string tokenizedBase;
    if (const Result built = buildTokenizedBaseUrlEncoded(url, tokenizedBase);
        built != TransformHttpUrlResult::SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "Failed to encode Url with TransformHttpUrlResult: " << built;
        return {{}, built};
    }
    std::deque<std::string> urls{
        buildTransformedUrl(edgeServer, tokenizedBase, http::HttpUtils::extractRequestFromHttpUrl(url))};
    return {std::move(urls), std::move(tokenizedBase), TransformHttpUrlResult::SUCCESS};
}

std::vector<common::Cookie> EdgeUtilsImpl::transformHttpCookies(const std::vector<common::Cookie>& cookies,
                                                                const std::string& url,
                                                                const TransformHttpUrlResult& transformResult) {
    if (transformResult.result != TransformHttpUrlResult::SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "TransformHttpUrl has failed. No cookie will be transformed.";
        return {};
    }
    const std::string requestHost = http::HttpUtils::extractHostFromHttpUrl(url);
    if (requestHost.empty()) {
        VYN_LOG_WARNING(kLogger) << "Malformed original Url: " << log::pii(url) << ". No cookie will be transformed.";
        return {};
    }
    std::vector<common::Cookie> transformed;
    for (const auto& edgeUrl : transformResult.failoverUrls) {
        // With no cookie to rewrite, an edge server's host matters only for what reading it logs: the warning of an
        // empty URL, the note of an IPv6 host.
        if (cookies.empty() && !edgeUrl.empty() && !log::isEnabled(VYN_LOG_LEVEL_INFO)) {
            continue;
        }
        const std::string edgeHost = http::HttpUtils::extractHostFromHttpUrl(edgeUrl);
        if (edgeHost.empty()) {
            continue;
        }
        for (const auto& cookie : cookies) {
            WipedString raw{cookie.getRawFormat()};
            WipedString working{raw.text};
            replaceDomainInCookieRawFormat(cookie.getDomain(), requestHost, edgeHost, working.text);
            replacePathInCookieRawFormat(cookie.getPath(), transformResult.url, working.text);
            if (!equalsIgnoringCase(raw.text, working.text)) {
                transformed.emplace_back(working.text);
            }
        }
    }
    return transformed;
}

void EdgeUtilsImpl::replaceDomainInCookieRawFormat(const std::string& cookieDomain, const std::string& requestHost,
                                                   const std::string& newHost, std::string& rawFormat) {
    if (!equalsIgnoringCase(cookieDomain, requestHost) && !equalsIgnoringCase(cookieDomain, "." + requestHost)) {
        return;
    }
    // Only the domain field: the same name may stand in the path or the value, which must stay as they are.
    const auto [start, end] = domainField(rawFormat);
    const std::size_t found = std::string_view(rawFormat).substr(start, end - start).find(requestHost);
    if (found == std::string_view::npos) {
        VYN_LOG_DEBUG(kLogger) << "Host : " << log::pii(requestHost)
                               << " not found in Cookie Domain: " << log::pii(cookieDomain) << ".";
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "Replace Http Cookie Domain from: " << log::pii(requestHost) << " to "
                           << log::pii(newHost);
    rawFormat.replace(start + found, requestHost.size(), newHost);
}

void EdgeUtilsImpl::replacePathInCookieRawFormat(const std::string& cookiePath, const std::string& tokenizedBase,
                                                 std::string& rawFormat) {
    if (cookiePath.size() <= 1 || cookiePath.compare(1, tokenizedBase.size(), tokenizedBase) == 0) {
        return;
    }
    const std::size_t found = rawFormat.find(cookiePath);
    if (found == std::string::npos) {
        VYN_LOG_DEBUG(kLogger) << "Nothing will be added to Http Cookie Path: " << log::pii(cookiePath);
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "Adding tokenizedBaseUrlEncoded: " << log::pii(tokenizedBase)
                           << " to the front of Http Cookie Path: " << log::pii(cookiePath);
    rawFormat.insert(found, "/" + tokenizedBase);
}

std::uint32_t EdgeUtilsImpl::removeTransformedCookies(std::vector<common::Cookie>& cookies, const std::string& url) {
    std::string tokenizedBase;
    // Without cookies the base is not needed; whether it could be built still decides the answer.
    if (const Result built =
            cookies.empty() ? tokenizedBaseOf(url, nullptr) : buildTokenizedBaseUrlEncoded(url, tokenizedBase);
        built != TransformHttpUrlResult::SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "Failed to get tokenizedBaseUrlEncoded. No cookie modification happened.";
        return built;
    }
    std::erase_if(cookies, [&](const common::Cookie& cookie) {
        const std::string path = cookie.getPath();
        return path.size() > tokenizedBase.size() && path.compare(1, tokenizedBase.size(), tokenizedBase) == 0;
    });
    return 0;
}

EdgeUtils::HttpCookiesResult EdgeUtilsImpl::getHttpCookies() {
    const SharedEdgeConfiguration config = currentConfiguration(*this);
    if (config.result == ConfigResult::EDGE_AUTHENTICATION_FAILED) {
        VYN_LOG_WARNING(kLogger) << "Edge Authentication has failed, returning empty http cookies.";
        return {{}, 2};
    }
    if (config.result == ConfigResult::SUCCESS) {
        return {config.config->getCookies(), 0};
    }
    VYN_LOG_WARNING(kLogger) << "cached edge config not available, returning empty http cookies, initialResult: "
                             << config.result;
    return {{}, 1};
}

SecureString EdgeUtilsImpl::getEdgeToken() {
    const auto credentials = GlobalEdgeStateSlot::get()->getEdgeCredentials();
    return credentials ? credentials->token : SecureString();
}

bool EdgeUtilsImpl::isEdgeTokenVerified() {
    const auto credentials = GlobalEdgeStateSlot::get()->getEdgeCredentials();
    return credentials && credentials->tokenVerified;
}

bool EdgeUtilsImpl::isLUMOAllowed() {
    const auto manager = GlobalEdgeStateSlot::get()->getLUMOPolicyManager();
    return !manager || manager->isLUMOAllowed();
}

std::string EdgeUtilsImpl::getUserAgent() {
    return userAgent;
}

}  // namespace vyn::edge
