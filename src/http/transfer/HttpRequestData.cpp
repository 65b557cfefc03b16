#include "http/transfer/HttpRequestData.h"

#include <atomic>

#include "platform/logger/Log.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

std::uint32_t nextRequestId() {
    static std::atomic<std::uint32_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

void takeProvidedIdentities(const HttpRequestOptions& options, IdentityInformation& identity) {
    if (!options.useProvidedIdentity) {
        return;
    }
    if (options.identities.empty()) {
        VYN_LOG_WARNING(kLogger) << "Received a malformed request options! useProvidedIdentity flag is set but empty "
                                    "identities vector is provided";
        return;
    }
    for (const auto& provided : options.identities) {
        if (provided.empty()) {
            VYN_LOG_WARNING(kLogger) << "Received a malformed request options! some of the provided identities are "
                                        "empty";
            continue;
        }
        identity.customReferenceIdentifiers.push_back(provided);
        VYN_LOG_INFO(kLogger) << "adding custom reference identifier: '" << log::pii(provided) << "'";
    }
}

}  // namespace

HttpRequestData::HttpRequestData(std::shared_ptr<Request> request, std::shared_ptr<CertVerifier> certVerifier)
    : requestWrapper(std::move(request)), requestId(nextRequestId()) {
    identityInformation.certVerifier = std::move(certVerifier);
    const auto options = requestWrapper.request ? requestWrapper.request->getOptions() : nullptr;
    if (!options) {
        return;
    }
    takeProvidedIdentities(*options, identityInformation);
    if (!options->displayIdentifier.empty()) {
        VYN_LOG_DEBUG(kLogger) << "using display identifier provided : " << log::pii(options->displayIdentifier);
        identityInformation.identifierToDisplay = options->displayIdentifier;
    }
    identityInformation.certIdentityValidationModel = options->certIdentityValidationModel;
}

std::string HttpRequestData::formattedRequestID() const {
    return "#" + std::to_string(requestId);
}

void HttpRequestData::setFailoverUrls(const std::deque<std::string>& urls) {
    vyn::ScopedLock lock(failoverMutex);
    failedUrlInfo.clear();
    failoverUrls = urls;
}

bool HttpRequestData::hasFailoverUrl() const {
    vyn::ScopedLock lock(failoverMutex);
    return !failoverUrls.empty();
}

std::vector<FailedUrlInfo> HttpRequestData::getFailedUrlInfo() const {
    vyn::ScopedLock lock(failoverMutex);
    return failedUrlInfo;
}

}  // namespace vyn::http
