#include "http/client/RequestPreparation.h"

#include <utility>

#include "common/policy/PolicyCast.h"
#include "http/transfer/HttpRequestData.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/logger/Log.h"
#include "vyn/http/CommonCriteriaUsagePolicy.h"
#include "vyn/http/HttpRequestOptions.h"
#include "vyn/http/Request.h"
#include "vyn/ip/IpFamilyPreferencePolicy.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

void takeIpFamilyPolicy(HttpRequestData& requestData, const std::shared_ptr<common::Policy>& ipFamily,
                        const PolicyFailureCanBeIgnored& canBeIgnored) {
    if (ipFamily == common::Policy::UNKNOWN_POLICY) {
        VYN_LOG_WARNING(kLogger) << "IP family policy not available.";
        return;
    }
    requestData.setIpFamilyPreferencePolicy(common::policyAs<ip::IpFamilyPreferencePolicy>(ipFamily));
    requestData.setIpFamilyPreferencePolicyCanBeIgnored(canBeIgnored(ipFamily));
}

void takeCommonCriteriaPolicy(HttpRequestData& requestData, const std::shared_ptr<common::Policy>& commonCriteria,
                              const PolicyFailureCanBeIgnored& canBeIgnored, const char* missingWarning) {
    if (commonCriteria == common::Policy::UNKNOWN_POLICY) {
        VYN_LOG_WARNING(kLogger) << missingWarning;
        return;
    }
    requestData.setCommonCriteriaUsagePolicy(common::policyAs<CommonCriteriaUsagePolicy>(commonCriteria));
    requestData.setCommonCriteriaUsageCanBeIgnored(canBeIgnored(commonCriteria));
}

}  // namespace

void setPoliciesToRequestData(HttpRequestData& requestData, common::PolicyDriven& client,
                              const PolicyFailureCanBeIgnored& canBeIgnored, const char* missingCommonCriteriaWarning) {
    takeIpFamilyPolicy(requestData, client.getPolicy(common::Policy::PolicyNature::IP_FAMILY_PREFERENCE), canBeIgnored);
    takeCommonCriteriaPolicy(requestData, client.getPolicy(common::Policy::PolicyNature::COMMON_CRITERIA_USAGE),
                             canBeIgnored, missingCommonCriteriaWarning);
}

void setPoliciesToRequestData(HttpRequestData& requestData, const std::shared_ptr<common::Policy>& ipFamily,
                              const std::shared_ptr<common::Policy>& commonCriteria,
                              const PolicyFailureCanBeIgnored& canBeIgnored, const char* missingCommonCriteriaWarning) {
    takeIpFamilyPolicy(requestData, ipFamily, canBeIgnored);
    takeCommonCriteriaPolicy(requestData, commonCriteria, canBeIgnored, missingCommonCriteriaWarning);
}

void setUserAgentToRequestData(HttpRequestData& requestData) {
    HttpRequestOptions& options = *requestData.requestWrapper.request->getOptions();
    if (!options.headers) {
        // A host that dropped the list still sends the user agent, as a request without headers does.
        options.headers = std::make_shared<HeaderList>();
    }
    HeaderList& headers = *options.headers;
    auto found = headers.end();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (QIVCoreUtils::caseInsensitiveStringEquals(it->first, "User-Agent")) {
            found = it;
            break;
        }
    }
    if (found != headers.end() && !found->second.empty()) {
        return;
    }
    std::string userAgent = QIVCoreUtils::SystemUtils::getHttpUserAgent();
    if (found != headers.end()) {
        found->second = std::move(userAgent);
        VYN_LOG_DEBUG(kLogger) << "User-Agent set: " << found->second;
    } else {
        const auto& added = headers.emplace_back("User-Agent", std::move(userAgent));
        VYN_LOG_DEBUG(kLogger) << "User-Agent added: " << added.second;
    }
}

}  // namespace vyn::http
