#include <utility>

#include "platform/logger/Log.h"
#include "vyn/cert/CertResult.h"
#include "vyn/cert/CertVerifier.h"
#include "vyn/framework/SecureString.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/Request.h"
#include "vyn/netutils/NetUtilsFactory.h"
#include "vyn/netutils/WendleBasicHttpClient.h"
#include "vyn/netutils/WendleCertVerifier.h"
#include "vyn/netutils/WendleCredentials.h"
#include "vyn/netutils/WendleRequest.h"
#include "vyn/netutils/WendleResponse.h"

IWendleCredentials::~IWendleCredentials() = default;
IWendleRequest::~IWendleRequest() = default;
IWendleResponse::~IWendleResponse() = default;
IWendleBasicHttpClient::~IWendleBasicHttpClient() = default;
IWendleCertVerifier::~IWendleCertVerifier() = default;

namespace vyn::netutils::adapters {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils.adapters");

constexpr std::int32_t kLastHttpClientResult = http::HttpClientResult::UNKNOWN_ERROR;

}  // namespace

WendleCredentials::WendleCredentials() : credentials_(std::make_shared<http::Credentials>()) {}

WendleCredentials::~WendleCredentials() = default;

void WendleCredentials::setAuthenticationType(std::int32_t authenticationType) {
    switch (authenticationType) {
        case 1:
            authenticationType_ = http::AuthenticationType::HTTP_BASIC;
            break;
        case 2:
            authenticationType_ = http::AuthenticationType::OAUTH;
            break;
        default:
            authenticationType_ = http::AuthenticationType::NONE;
            break;
    }
}

void WendleCredentials::setUserName(const std::string& userName) {
    credentials_->userName = userName;
}

void WendleCredentials::setPassword(const std::string& password) {
    credentials_->password = SecureString(password);
}

void WendleCredentials::setToken(const std::string& token) {
    credentials_->token = SecureString(token);
}

std::shared_ptr<http::Credentials> WendleCredentials::getCredentials() const {
    return credentials_;
}

http::AuthenticationType::Type WendleCredentials::getAuthenticationType() const {
    return authenticationType_;
}

WendleRequest::WendleRequest(const std::string& url) : request_(std::make_shared<http::Request>(url)) {}

WendleRequest::~WendleRequest() = default;

void WendleRequest::useSystemProxy(bool use) {
    request_->useSystemProxy(use);
}

void WendleRequest::setTransferTimeout(std::uint32_t milliseconds) {
    request_->getOptions()->transferTimeout = static_cast<long>(milliseconds);
}

void WendleRequest::setConnectionTimeout(std::uint32_t milliseconds) {
    request_->getOptions()->connectionTimeout = static_cast<long>(milliseconds);
}

void WendleRequest::setCredentials(std::shared_ptr<IWendleCredentials> credentials) {
    const auto* own = dynamic_cast<const WendleCredentials*>(credentials.get());
    if (own == nullptr) {
        VYN_LOG_WARNING(kLogger) << "Ignoring credentials that were not made by this library";
        return;
    }
    request_->getOptions()->credentials = own->getCredentials();
    request_->getOptions()->authType = own->getAuthenticationType();
}

void WendleRequest::setMethod(std::int32_t method) {
    if (method >= 0 && method <= static_cast<std::int32_t>(http::HttpMethod::OPTIONS)) {
        request_->getOptions()->method = static_cast<http::HttpMethod::Type>(method);
    }
}

void WendleRequest::setBody(const std::string& body) {
    request_->getOptions()->body = SecureString(body);
}

void WendleRequest::setAuthenticationType(std::int32_t authenticationType) {
    if (authenticationType >= 0 && authenticationType <= static_cast<std::int32_t>(http::AuthenticationType::NTLM)) {
        request_->getOptions()->authType = static_cast<http::AuthenticationType::Type>(authenticationType);
    }
}

void WendleRequest::addHeader(const std::pair<std::string, std::string>& header) {
    request_->getOptions()->headers->push_back(header);
}

std::shared_ptr<http::Request> WendleRequest::getRequest() const {
    return request_;
}

WendleResponse::WendleResponse() = default;

WendleResponse::~WendleResponse() = default;

std::uint32_t WendleResponse::getResponseCode() {
    return static_cast<std::uint32_t>(response_.code);
}

std::string WendleResponse::getBody() {
    return response_.body;
}

void WendleResponse::setResponse(http::Response response) {
    response_ = std::move(response);
}

WendleBasicHttpClient::WendleBasicHttpClient() : client_(NetUtilsFactory().createBasicHttpClient()) {}

WendleBasicHttpClient::~WendleBasicHttpClient() = default;

std::int32_t WendleBasicHttpClient::execute(std::shared_ptr<IWendleRequest> request,
                                            std::shared_ptr<IWendleResponse> response) {
    const auto* ownRequest = dynamic_cast<const WendleRequest*>(request.get());
    auto* ownResponse = dynamic_cast<WendleResponse*>(response.get());
    if (ownRequest == nullptr || ownResponse == nullptr) {
        VYN_LOG_WARNING(kLogger) << "Refusing a request or response that was not made by this library";
        return http::HttpClientResult::HTTP_CONFIGURATION_ERROR;
    }
    http::Response answer;
    const auto result = static_cast<std::int64_t>(client_->execute(ownRequest->getRequest(), answer));
    ownResponse->setResponse(std::move(answer));
    return result >= 0 && result <= kLastHttpClientResult ? static_cast<std::int32_t>(result) : kLastHttpClientResult;
}

WendleCertVerifier::WendleCertVerifier() : verifier_(cert::CertVerifierFactory::createCertVerifier()) {}

WendleCertVerifier::~WendleCertVerifier() = default;

bool WendleCertVerifier::verifyCertificateChain(const X509_STORE_CTX* chain,
                                                const std::vector<std::string>& referenceIdentifiers,
                                                const std::string& identifierToDisplay) {
    return verifier_->verifyCertificate(chain, referenceIdentifiers, identifierToDisplay).result ==
           cert::CertResult::SUCCESS;
}

bool WendleCertVerifier::verifyCertificate(const X509* certificate, const std::string& referenceIdentifier) {
    return verifier_->verifyCertificate(certificate, referenceIdentifier).result == cert::CertResult::SUCCESS;
}

}  // namespace vyn::netutils::adapters
