#include "vyn/netutils/EdgeUtilsAdapter.h"

#include <cstddef>
#include <deque>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/util/Ascii.h"
#include "http/curl/CurlHttpUtils.h"
#include "http/model/RequestWrapper.h"
#include "http/transfer/HttpRequestData.h"
#include "ip/address/UrlText.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/logger/Log.h"
#include "vyn/edge/EdgeUtils.h"
#include "vyn/framework/SecureString.h"
#include "vyn/framework/SecureWipe.h"
#include "vyn/http/HttpRequestOptions.h"
#include "vyn/http/HttpUtils.h"
#include "vyn/http/Response.h"

namespace vyn::netutils::adapters {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils.adapters");

constexpr char kUserAgentHeader[] = "User-Agent";
constexpr char kXEdgeAuthHeader[] = "X-EdgeAuth";

using Result = http::EdgeTransformer::TransformRequestResult;
using TransformHttpUrlResult = edge::EdgeUtils::TransformHttpUrlResult;

Result::Result fromEdgeUtilsCode(std::uint32_t code) {
    switch (code) {
        case 0:
            return Result::SUCCESS;
        case 1:
        case 2:
        case 3:
            return Result::EDGE_ENVIRONMENT_UNAVAILABLE;
        case 4:
            return Result::MALFORMED_REQUEST;
        case 5:
            return Result::EDGE_AUTHENTICATION_FAILED;
        case 6:
            return Result::EDGE_TOKEN_EXPIRED;
        case 7:
            return Result::EDGE_PROXY_TOKEN_EXPIRED;
        case 8:
            return Result::EDGE_SSL_CONNECTION_ERROR;
        default:
            return Result::UNKNOWN;
    }
}

Result::Result tokenExpired(bool cookieAuthentication) {
    return cookieAuthentication ? Result::EDGE_PROXY_TOKEN_EXPIRED : Result::EDGE_TOKEN_EXPIRED;
}

std::shared_ptr<http::HttpRequestOptions> optionsOf(const http::HttpRequestData& requestData) {
    const auto& request = requestData.requestWrapper.request;
    return request ? request->getOptions() : nullptr;
}

void append(std::vector<common::Cookie>& cookies, std::vector<common::Cookie> more) {
    cookies.insert(cookies.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

/// What a rewriting may add to the options before it fails: an "X-EdgeAuth" header, the edge cookies, the edge
/// token in place of the request's credentials. Taken before the rewriting, so that a failed one can be undone; a
/// soft-failing edge policy then sends the request to its original host, which must see none of it.
class EdgeAdditions {
public:
    explicit EdgeAdditions(const http::HttpRequestData& requestData) : options_(optionsOf(requestData)) {
        if (options_) {
            headers_ = options_->headers;
            headerCount_ = headers_ ? headers_->size() : 0;
            cookieCount_ = options_->cookies.size();
            credentials_ = options_->credentials;
            authType_ = options_->authType;
        }
    }

    /// Passes the result on, having undone the additions unless it is a success.
    Result::Result keepOnlyOnSuccess(Result::Result result) {
        if (result != Result::SUCCESS && options_) {
            undo();
        }
        return result;
    }

private:
    void undo() {
        if (headers_ && options_->headers == headers_) {
            for (std::size_t i = headerCount_; i < headers_->size(); ++i) {
                wipeString((*headers_)[i].second);
            }
            headers_->resize(headerCount_);
        }
        if (options_->cookies.size() > cookieCount_) {
            options_->cookies.resize(cookieCount_);
        }
        options_->credentials = credentials_;
        options_->authType = authType_;
    }

    std::shared_ptr<http::HttpRequestOptions> options_;
    std::shared_ptr<http::HeaderList> headers_;
    std::size_t headerCount_ = 0;
    std::size_t cookieCount_ = 0;
    std::shared_ptr<http::Credentials> credentials_;
    http::AuthenticationType::Type authType_ = http::AuthenticationType::NONE;
};

/// An edge server whose host cannot be put into a URL has "" in the list, which is no place to send a request.
std::deque<std::string> usableUrls(const std::deque<std::string>& transformed) {
    std::deque<std::string> usable;
    for (const auto& url : transformed) {
        if (!url.empty()) {
            usable.push_back(url);
        }
    }
    return usable;
}

void logTransformedUrls(const http::HttpRequestOptions& options, const std::deque<std::string>& urls) {
    if (options.hasRedactionFlag(http::HttpRequestOptions::REDACT_URL) || !log::isEnabled(VYN_LOG_LEVEL_DEBUG)) {
        return;
    }
    const bool pathsHidden = options.hasRedactionFlag(http::HttpRequestOptions::REDACT_URL_PATH);
    std::string list;
    for (const auto& url : urls) {
        list += pathsHidden ? http::HttpUtils::extractBaseUrlFromHttpUrl(url) + "/[...]" : url;
        list += ' ';
    }
    VYN_LOG_DEBUG(kLogger) << "Transformed Urls:" << log::pii(list);
}

void ensureUserAgent(http::HttpRequestOptions& options, const std::string& userAgent) {
    if (!options.headers) {
        options.headers = std::make_shared<http::HeaderList>();
    }
    for (auto& [name, value] : *options.headers) {
        if (QIVCoreUtils::caseInsensitiveStringEquals(name, kUserAgentHeader)) {
            if (value.empty()) {
                value = userAgent;
            }
            return;
        }
    }
    options.headers->emplace_back(kUserAgentHeader, userAgent);
}

void useEdgeUrls(http::HttpRequestData& requestData, http::HttpRequestOptions& options, std::deque<std::string> urls) {
    options.url = std::move(urls.front());
    options.acceptableProtocols =
        http::HttpRequestOptions::TLS_1_0 | http::HttpRequestOptions::TLS_1_1 | http::HttpRequestOptions::TLS_1_2;
    if (urls.size() < 2) {
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "Adding " << urls.size()
                           << " transformed URLs for the backup EDGE servers as failover URLs";
    urls.pop_front();
    requestData.setFailoverUrls(urls);
}

// The certificate of an edge server names the edge host, not the host the request was made for.
void useEdgeIdentity(http::IdentityInformation& identity) {
    if (!identity.identifierToDisplay.empty()) {
        VYN_LOG_INFO(kLogger) << "identifierToDisplay was specified, but the Edge hostname will be used as the "
                                 "request has been transformed";
        identity.identifierToDisplayDerived = false;
        identity.identifierToDisplay.clear();
    }
    if (!identity.customReferenceIdentifiers.empty()) {
        VYN_LOG_INFO(kLogger) << "custom reference identifiers were specified, but the Edge hostname will be used "
                                 "as the request has been transformed";
        identity.referenceIdentifiersDerived = false;
        identity.customReferenceIdentifiers.clear();
        identity.givenReferenceIdentifierCount = 0;
        identity.serverCurlFqdn.clear();
    }
}

/// The request part of a URL, as HttpUtils::extractRequestFromHttpUrl reads it, but without a copy; an empty URL is
/// handed to it for its warning.
std::string_view requestPartOf(const std::string& url) {
    if (url.empty()) {
        (void)http::HttpUtils::extractRequestFromHttpUrl(url);
        return {};
    }
    const std::size_t start = ip::urltext::hostStartOf(url);
    const std::size_t slash = start >= url.size() ? std::string::npos : url.find('/', start);
    return slash == std::string::npos ? std::string_view() : std::string_view(url).substr(slash);
}

}  // namespace

EdgeUtilsAdapter::EdgeUtilsAdapter(std::shared_ptr<edge::EdgeUtils> edgeUtils) : edgeUtils_(std::move(edgeUtils)) {}

EdgeUtilsAdapter::~EdgeUtilsAdapter() = default;

Result::Result EdgeUtilsAdapter::transformRequest(std::shared_ptr<http::HttpRequestData> requestData) {
    EdgeAdditions additions(*requestData);
    return additions.keepOnlyOnSuccess(transformRequest(requestData, true, false));
}

Result::Result EdgeUtilsAdapter::transformRequestUsingRequestOAuthToken(
    std::shared_ptr<http::HttpRequestData> requestData) {
    EdgeAdditions additions(*requestData);
    return additions.keepOnlyOnSuccess(transformRequest(requestData, false, false));
}

Result::Result EdgeUtilsAdapter::transformRequestUsingXEdgeAuth(std::shared_ptr<http::HttpRequestData> requestData) {
    return transformWithXEdgeAuth(requestData, false);
}

Result::Result EdgeUtilsAdapter::transformRequestUsingEdgeTokenAndSelvoCookie(
    std::shared_ptr<http::HttpRequestData> requestData) {
    const auto options = optionsOf(*requestData);
    if (!options || options->authType == http::AuthenticationType::OAUTH) {
        EdgeAdditions additions(*requestData);
        return additions.keepOnlyOnSuccess(transformRequest(requestData, true, false));
    }
    if (options->cookies.empty()) {
        return transformWithXEdgeAuth(requestData, true);
    }
    EdgeAdditions additions(*requestData);
    return additions.keepOnlyOnSuccess(transformRequest(requestData, true, true));
}

Result::Result EdgeUtilsAdapter::transformWithXEdgeAuth(const std::shared_ptr<http::HttpRequestData>& requestData,
                                                        bool cookieAuthentication) {
    EdgeAdditions additions(*requestData);
    const bool headerAdded = addXEdgeAuthHeader(requestData);
    return additions.keepOnlyOnSuccess(transformRequest(requestData, !headerAdded, cookieAuthentication));
}

Result::Result EdgeUtilsAdapter::transformRequest(const std::shared_ptr<http::HttpRequestData>& requestData,
                                                  bool setCookieOrOAuthToken, bool cookieAuthentication) {
    if (!edgeUtils_->isLUMOAllowed()) {
        VYN_LOG_DEBUG(kLogger) << "HTTP connection is disabled by LUMO policy, do not transform requests.";
        return Result::EDGE_DISABLED_BY_LUMO_POLICY;
    }
    const auto& request = requestData->requestWrapper.request;
    VYN_LOG_DEBUG(kLogger) << "About to transformRequest with Url ["
                           << log::pii(request ? http::CurlHttpUtils::loggableUrl(request) : std::string()) << "]";
    const auto options = optionsOf(*requestData);
    if (!options) {
        VYN_LOG_WARNING(kLogger) << "Fail to transform the Url due to empty request options.";
        return Result::INVALID_PARAMETERS;
    }

    const TransformHttpUrlResult transformed = edgeUtils_->transformHttpUrl(options->url);
    if (transformed.result != TransformHttpUrlResult::SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "Failed to transform the Url.";
        return fromEdgeUtilsCode(transformed.result);
    }
    std::deque<std::string> urls = usableUrls(transformed.failoverUrls);
    if (urls.empty()) {
        VYN_LOG_WARNING(kLogger)
            << "No transformed URLs available in the transformHttpUrl response. Unexpected condition";
        return Result::EDGE_ENVIRONMENT_UNAVAILABLE;
    }
    logTransformedUrls(*options, urls);
    append(options->cookies, edgeUtils_->transformHttpCookies(options->cookies, options->url, transformed));

    if (!setCookieOrOAuthToken) {
        if (!edgeUtils_->getEdgeToken().isEmpty() && !edgeUtils_->isEdgeTokenVerified()) {
            VYN_LOG_INFO(kLogger) << "The token is expired for Edge. setCookieOrOAuthToken is false.";
            return tokenExpired(cookieAuthentication);
        }
    } else if (attachTokenIfAvailable(requestData)) {
        if (!edgeUtils_->isEdgeTokenVerified()) {
            VYN_LOG_INFO(kLogger) << "The token is expired for Edge. setCookieOrOAuthToken is true.";
            return tokenExpired(cookieAuthentication);
        }
    } else {
        edge::EdgeUtils::HttpCookiesResult edgeCookies = edgeUtils_->getHttpCookies();
        if (edgeCookies.result != 0) {
            VYN_LOG_WARNING(kLogger) << "Failed to getHttpCookies for Edge.";
            return edgeCookies.result == 1 ? Result::EDGE_ENVIRONMENT_UNAVAILABLE : Result::UNKNOWN;
        }
        append(options->cookies, std::move(edgeCookies.cookies));
    }

    ensureUserAgent(*options, edgeUtils_->getUserAgent());
    useEdgeUrls(*requestData, *options, std::move(urls));
    useEdgeIdentity(requestData->identityInformation);
    options->setUseSNI(true);
    return Result::SUCCESS;
}

bool EdgeUtilsAdapter::addXEdgeAuthHeader(const std::shared_ptr<http::HttpRequestData>& requestData) {
    const SecureString token = edgeUtils_->getEdgeToken();
    if (token.isEmpty()) {
        VYN_LOG_WARNING(kLogger) << "Edge OAuthToken is empty, can not set X-EdgeAuth field in the request header";
        return false;
    }
    const auto options = optionsOf(*requestData);
    if (!options) {
        return false;
    }
    if (!options->headers) {
        options->headers = std::make_shared<http::HeaderList>();
    }
    SecureBuffer plain;
    token.decryptInto(plain);
    std::string value = "Bearer ";
    value += plain.c_str();
    options->headers->emplace_back(kXEdgeAuthHeader, std::move(value));
    return true;
}

bool EdgeUtilsAdapter::attachTokenIfAvailable(const std::shared_ptr<http::HttpRequestData>& requestData) {
    SecureString token = edgeUtils_->getEdgeToken();
    if (token.isEmpty()) {
        return false;
    }
    VYN_LOG_DEBUG(kLogger) << "Proceeding to set Oauth token";
    const auto options = optionsOf(*requestData);
    auto credentials = std::make_shared<http::Credentials>();
    credentials->token = std::move(token);
    options->credentials = std::move(credentials);
    options->authType = http::AuthenticationType::OAUTH;
    return true;
}

Result::Result EdgeUtilsAdapter::removeTransformedCookies(http::Response& response, const std::string& url) {
    const std::uint32_t code = edgeUtils_->removeTransformedCookies(response.cookies, url);
    if (code != 0) {
        VYN_LOG_WARNING(kLogger) << "Failed to remove tranformed cookies in Response.";
    }
    return fromEdgeUtilsCode(code);
}

bool EdgeUtilsAdapter::isRequestTransformed(const http::RequestWrapper& requestWrapper) const {
    const auto options = requestWrapper.request ? requestWrapper.request->getOptions() : nullptr;
    if (!options) {
        return false;
    }
    // Compared in place rather than through copies, as every request with an edge transformer asks twice. A request
    // that went direct still has the URL it was given, and the same text has the same request part.
    if (!requestWrapper.url.empty() && requestWrapper.url == options->url) {
        return false;
    }
    const std::string_view stored = requestPartOf(requestWrapper.url);
    const std::string_view current = requestPartOf(options->url);
    if (ascii::iequals(stored, current)) {
        return false;
    }
    return ascii::icontains(current, stored);
}

}  // namespace vyn::netutils::adapters
