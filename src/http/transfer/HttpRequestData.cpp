#include "http/transfer/HttpRequestData.h"

#include <atomic>
#include <cstdio>

#include "framework/util/Ascii.h"
#include "http/transfer/EasyCURLConnection.h"
#include "http/transfer/HttpClientData.h"
#include "platform/logger/Log.h"
#include "vyn/framework/SecureWipe.h"
#include "vyn/http/CommonCriteriaUsagePolicy.h"
#include "vyn/http/CurlHttpUtils.h"
#include "vyn/ip/IpFamilyPreferencePolicy.h"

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
    identity.givenReferenceIdentifierCount = identity.customReferenceIdentifiers.size();
}

struct PolicyWording {
    const char* missing;
    const char* mandatory;
    const char* ignorable;
};

constexpr PolicyWording kIpFamilyWording{
    "IpFamilyPreferencePolicy is null and has not been enforced.",
    "IP family policy enforcement failed and policy cannot be ignored.",
    "IP family policy enforcement failed but the policy can be ignored.",
};

constexpr PolicyWording kCommonCriteriaWording{
    "CommonCriteriaUsagePolicy is null and has not been enforced.",
    "Common criteria usage policy enforcement failed and policy cannot be ignored.",
    "Common criteria usage policy enforcement failed but the policy can be ignored.",
};

template <class PolicyT>
HttpClientResult::Result enforceOn(const PolicyT* policy, bool canBeIgnored, const PolicyWording& wording,
                                   const EasyCURLConnection* connection) {
    if (policy == nullptr) {
        VYN_LOG_WARNING(kLogger) << wording.missing;
        return HttpClientResult::POLICY_NOT_AVAILABLE_ERROR;
    }
    if (connection && policy->enforce(connection->get()) == common::Policy::PolicyEnforcingResult::SUCCESS) {
        return HttpClientResult::SUCCESS;
    }
    if (!canBeIgnored) {
        VYN_LOG_WARNING(kLogger) << wording.mandatory;
        return HttpClientResult::POLICY_NOT_ENFORCED_ERROR;
    }
    VYN_LOG_DEBUG(kLogger) << wording.ignorable;
    return HttpClientResult::SUCCESS;
}

}  // namespace

// Every request makes one in a block with a 16-byte count in front of it (std::make_shared, or allocate_shared from a
// shelf or a thread's spares). Above 1000 bytes a block is a large one to the C library, and an allocation of one that
// its per-thread cache cannot serve first merges all its small free blocks, which cost a request more than the rest of
// its own allocations.
static_assert(sizeof(void*) != 8 || sizeof(HttpRequestData) + 16 <= 1000,
              "a request's data no longer fits the C library's small blocks");

HttpRequestData::HttpRequestData(std::shared_ptr<Request> request, std::shared_ptr<CertVerifier> certVerifier)
    : requestWrapper(std::move(request)), requestId(nextRequestId()) {
    identityInformation.certVerifier = std::move(certVerifier);
    const auto options = requestWrapper.request ? requestWrapper.request->getOptions() : nullptr;
    options_ = options.get();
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

HttpRequestData::~HttpRequestData() {
    connectToList.reset();
    // Nobody else can lend or return now, so the lent pointer tells without the lock whether there is anything to
    // give back; the engines nearly always gave it back already.
    if (lentConnection() != nullptr) {
        returnEasyCURLConnection();
    }
}

std::string HttpRequestData::formattedRequestID() const {
    return "#" + std::to_string(requestId);
}

void HttpRequestData::consumeEasyCURLConnection(std::shared_ptr<EasyCURLConnection> connection,
                                                std::shared_ptr<HttpClientData> lender) {
    PlainLock lock(curlConnectionMutex);
    VYN_LOG_DEBUG(kLogger) << "Request " << formattedRequestID() << " acquiring EasyCURLConnection";
    if (curlConnection) {
        return;
    }
    curlConnection = std::move(connection);
    if (curlConnection) {
        curlConnection->lentTo.store(this, std::memory_order_release);
    }
    lentConnection_.store(curlConnection.get(), std::memory_order_release);
    clientData = std::move(lender);
    ownsCurlConnection = true;
}

void HttpRequestData::returnEasyCURLConnection() {
    std::shared_ptr<HttpClientData> lender;
    std::shared_ptr<EasyCURLConnection> connection;
    {
        PlainLock lock(curlConnectionMutex);
        if (!curlConnection) {
            return;
        }
        VYN_LOG_DEBUG(kLogger) << "Request " << formattedRequestID() << " returning borrowed EasyCURLConnection";
        lender.swap(clientData);
        connection.swap(curlConnection);
        if (connection) {
            connection->lentTo.store(nullptr, std::memory_order_release);
        }
        lentConnection_.store(nullptr, std::memory_order_release);
        ownsCurlConnection = false;
    }
    // The handle keeps pointers into this request data (header lists, body, connect-to entries); none of them may
    // outlive the lending. Its callbacks' data is the connection, which no longer names this request. Connections, DNS
    // cache and cookies stay, and the options that the next request can take over as they are.
    if (connection && connection->get() != nullptr) {
        connection->holdsDefaults = connection->journal.giveBack();
    }
    connection.reset();
    // Outside the lock: the lender may be the last holder of this request data (the multiplexed client's cycle).
    if (lender) {
        lender->onEasyCURLConnectionReturned();
    }
}

std::shared_ptr<EasyCURLConnection> HttpRequestData::getCurlConnection() const {
    PlainLock lock(curlConnectionMutex);
    return curlConnection;
}

HttpClientResult::Result HttpRequestData::enforceIpFamilyPreferencePolicy() {
    return enforceOn(ipFamilyPreferencePolicy.get(), ipFamilyPreferencePolicyCanBeIgnored, kIpFamilyWording,
                     lentConnection());
}

HttpClientResult::Result HttpRequestData::enforceCommonCriteriaUsagePolicy() {
    return enforceOn(commonCriteriaUsagePolicy.get(), commonCriteriaUsageCanBeIgnored, kCommonCriteriaWording,
                     lentConnection());
}

void HttpRequestData::setIpFamilyPreferencePolicy(std::shared_ptr<ip::IpFamilyPreferencePolicy> policy) {
    ipFamilyPreferencePolicy = std::move(policy);
}

void HttpRequestData::setIpFamilyPreferencePolicyCanBeIgnored(bool canBeIgnored) {
    ipFamilyPreferencePolicyCanBeIgnored = canBeIgnored;
}

void HttpRequestData::setCommonCriteriaUsagePolicy(std::shared_ptr<CommonCriteriaUsagePolicy> policy) {
    commonCriteriaUsagePolicy = std::move(policy);
}

void HttpRequestData::setCommonCriteriaUsageCanBeIgnored(bool canBeIgnored) {
    commonCriteriaUsageCanBeIgnored = canBeIgnored;
}

void HttpRequestData::setConnectToList(curl_slist* list) {
    connectToList.reset(list);
}

void HttpRequestData::setFailoverUrls(const std::deque<std::string>& urls) {
    PlainLock lock(failoverMutex);
    failedUrlInfo.clear();
    failoverUrls.assign(urls.begin(), urls.end());
}

bool HttpRequestData::hasFailoverUrl() const {
    PlainLock lock(failoverMutex);
    return !failoverUrls.empty();
}

std::vector<FailedUrlInfo> HttpRequestData::getFailedUrlInfo() const {
    PlainLock lock(failoverMutex);
    return failedUrlInfo;
}

bool HttpRequestData::switchToNextUrl(HttpClientResult::Result result) {
    const auto& request = requestWrapper.request;
    if (request->isCancelled()) {
        VYN_LOG_INFO(kLogger) << "Request " << formattedRequestID() << " was cancelled and does not fail over";
        return false;
    }
    const auto options = request->getOptions();
    std::string previousUrl;
    {
        PlainLock lock(failoverMutex);
        if (failoverUrls.empty()) {
            return false;
        }
        previousUrl = options->url;
        failedUrlInfo.push_back({previousUrl, result});
        options->url = std::move(failoverUrls.front());
        failoverUrls.erase(failoverUrls.begin());
    }
    VYN_LOG_DEBUG(kLogger) << "switching to next url: " << log::pii(CurlHttpUtils::loggableUrl(request));

    if (identityInformation.identifierToDisplayDerived) {
        VYN_LOG_DEBUG(kLogger) << "resetting identifier to display";
        identityInformation.identifierToDisplayDerived = false;
        identityInformation.identifierToDisplay.clear();
    }
    if (identityInformation.referenceIdentifiersDerived) {
        VYN_LOG_DEBUG(kLogger) << "resetting reference identifiers";
        identityInformation.referenceIdentifiersDerived = false;
        identityInformation.customReferenceIdentifiers.clear();
        identityInformation.givenReferenceIdentifierCount = 0;
        identityInformation.serverCurlFqdn.clear();
    }
    if (!ascii::iequals(CurlHttpUtils::urlHost(previousUrl), CurlHttpUtils::urlHost(options->url))) {
        forgetServerIdentities();
    }
    prepareNextAttempt();
    return true;
}

void HttpRequestData::forgetServerIdentities() {
    auto& identity = identityInformation;
    identity.sniName.clear();
    identity.serverCurlFqdn.clear();
    if (identity.customReferenceIdentifiers.size() > identity.givenReferenceIdentifierCount) {
        identity.customReferenceIdentifiers.resize(identity.givenReferenceIdentifierCount);
    }
}

void HttpRequestData::prepareNextAttempt() {
    vyn::wipeString(response.body);
    response.headers->clear();
    response.locations->clear();
    answerStatus = 0;
    answerFromProxy = false;
    answerStarting = true;
    // A download is truncated when the next attempt's first block reopens it; an upload is read from its start.
    requestWrapper.closeFile(requestWrapper.downloadStream);
    requestWrapper.closeFile(requestWrapper.uploadStream);
}

}  // namespace vyn::http
