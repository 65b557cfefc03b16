#pragma once

#include <memory>

#include "framework/util/FunctionRef.h"
#include "vyn/common/Policy.h"
#include "vyn/common/PolicyDriven.h"

namespace vyn::http {

class HttpRequestData;

/// Whether the client may go on when `policy` fails to apply. Asked once or twice a request, where a std::function
/// would be built and destroyed for it.
using PolicyFailureCanBeIgnored = FunctionRef<bool(const std::shared_ptr<common::Policy>&)>;

// What both clients copy into a request before its handle is configured. They run on the thread that prepares the
// request and change the host's request options without a lock.

/// Hands the client's IP-family and common-criteria policies, each with whether its failure may be ignored, to the
/// request data. A missing policy is logged (the common-criteria one with `missingCommonCriteriaWarning`) and left
/// empty, which the enforcement then answers with POLICY_NOT_AVAILABLE_ERROR.
void setPoliciesToRequestData(HttpRequestData& requestData, common::PolicyDriven& client,
                              const PolicyFailureCanBeIgnored& canBeIgnored, const char* missingCommonCriteriaWarning);
/// The same with the client's IP-family and common-criteria policies as the caller read them; Policy::UNKNOWN_POLICY
/// stands for a missing one.
void setPoliciesToRequestData(HttpRequestData& requestData, const std::shared_ptr<common::Policy>& ipFamily,
                              const std::shared_ptr<common::Policy>& commonCriteria,
                              const PolicyFailureCanBeIgnored& canBeIgnored, const char* missingCommonCriteriaWarning);

/// Gives the request's options a "User-Agent" header with the host's text, unless the first header of that name,
/// case aside, already has a value.
void setUserAgentToRequestData(HttpRequestData& requestData);

}  // namespace vyn::http
