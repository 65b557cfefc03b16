#include "vyn/http/EdgePolicy.h"

#include <sstream>
#include <utility>

#include "common/policy/PolicyConstant.h"
#include "framework/util/NameTable.h"
#include "http/edge/EdgeStateAccess.h"
#include "http/transfer/HttpRequestData.h"
#include "vyn/http/EdgeTransformer.h"

namespace vyn::http {
namespace {

using common::PolicyConstant;
using Value = EdgePolicy::PolicyValue;
using Transform = EdgeTransformer::TransformRequestResult;

constexpr auto kValueNames = nameTable<Value::Value>({
    {Value::USE_IF_REQUIRED, "USE_IF_REQUIRED"},
    {Value::NEVER_USE, "NEVER_USE"},
    {Value::ALWAYS_USE, "ALWAYS_USE"},
    {Value::USE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN,
     "USE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN"},
    {Value::USE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH, "USE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH"},
    {Value::USE_IF_REQUIRED_AUTHENTICATE_WITH_EDGE_TOKEN_AND_SELVO_COOKIE,
     "USE_IF_REQUIRED_AUTHENTICATE_WITH_EDGE_TOKEN_AND_SELVO_COOKIE"},
});

VYN_POLICY_CONSTANT_STORAGE PolicyConstant gIfRequired{std::in_place_type<EdgePolicy>, Value::USE_IF_REQUIRED};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gNever{std::in_place_type<EdgePolicy>, Value::NEVER_USE};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gAlways{std::in_place_type<EdgePolicy>, Value::ALWAYS_USE};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gOAuthToken{std::in_place_type<EdgePolicy>,
                                                       Value::USE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gXEdgeAuth{std::in_place_type<EdgePolicy>,
                                                      Value::USE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH};
VYN_POLICY_CONSTANT_STORAGE PolicyConstant gEdgeTokenAndCookie{
    std::in_place_type<EdgePolicy>, Value::USE_IF_REQUIRED_AUTHENTICATE_WITH_EDGE_TOKEN_AND_SELVO_COOKIE};

bool isIfRequiredFamily(Value::Value value) {
    switch (value) {
        case Value::USE_IF_REQUIRED:
        case Value::USE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN:
        case Value::USE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH:
        case Value::USE_IF_REQUIRED_AUTHENTICATE_WITH_EDGE_TOKEN_AND_SELVO_COOKIE:
            return true;
        default:
            return false;
    }
}

bool internalConnectivity() {
    return EdgeStateAccess::get().isInternalConnectivityAvailable();
}

Transform::Result rewrite(Value::Value value, EdgeTransformer& transformer,
                          const std::shared_ptr<HttpRequestData>& requestData) {
    switch (value) {
        case Value::USE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN:
            return transformer.transformRequestUsingRequestOAuthToken(requestData);
        case Value::USE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH:
            return transformer.transformRequestUsingXEdgeAuth(requestData);
        case Value::USE_IF_REQUIRED_AUTHENTICATE_WITH_EDGE_TOKEN_AND_SELVO_COOKIE:
            return transformer.transformRequestUsingEdgeTokenAndSelvoCookie(requestData);
        default:
            return transformer.transformRequest(requestData);
    }
}

}  // namespace

constinit const std::shared_ptr<common::Policy>& EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY = gIfRequired.policy;
constinit const std::shared_ptr<common::Policy>& EdgePolicy::NEVER_USE_EDGE_POLICY = gNever.policy;
constinit const std::shared_ptr<common::Policy>& EdgePolicy::ALWAYS_USE_EDGE_POLICY = gAlways.policy;
constinit const std::shared_ptr<common::Policy>&
    EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN_POLICY = gOAuthToken.policy;
constinit const std::shared_ptr<common::Policy>& EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH_POLICY =
    gXEdgeAuth.policy;
constinit const std::shared_ptr<common::Policy>&
    EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_EDGE_TOKEN_AND_SELVO_COOKIE_POLICY = gEdgeTokenAndCookie.policy;

EdgePolicy::EdgePolicy(Value value) : ValuePolicy(PolicyNature::EDGE_USAGE, PolicyFailureClass::SOFT_FAILURE, value) {}

std::string EdgePolicy::getName() const {
    std::ostringstream name;
    kValueNames.print(name, getValue());
    return name.str();
}

bool EdgePolicy::verifyEnforceability() const {
    const auto value = getValue();
    if (value == PolicyValue::NEVER_USE) {
        return true;
    }
    if (value == PolicyValue::ALWAYS_USE) {
        return EdgeStateAccess::get().isEdgeConnectivityAvailable();
    }
    if (isIfRequiredFamily(value)) {
        return internalConnectivity() || EdgeStateAccess::get().isEdgeConnectivityAvailable();
    }
    return false;
}

common::Policy::EnforcingResult EdgePolicy::enforce(const std::shared_ptr<HttpRequestData>& requestData,
                                                    const std::shared_ptr<EdgeTransformer>& transformer) const {
    if (!verifyEnforceability()) {
        return PolicyEnforcingResult::NOT_ENFORCEABLE;
    }
    if (transformer->isRequestTransformed(requestData->requestWrapper)) {
        return PolicyEnforcingResult::SUCCESS;
    }
    const auto value = getValue();
    if (value == PolicyValue::NEVER_USE) {
        return PolicyEnforcingResult::SUCCESS;
    }
    if (value != PolicyValue::ALWAYS_USE) {
        if (!isIfRequiredFamily(value)) {
            return PolicyEnforcingResult::ENFORCING_FAILURE;
        }
        if (internalConnectivity()) {
            return PolicyEnforcingResult::SUCCESS;
        }
    }
    const Transform::Result result = rewrite(value, *transformer, requestData);
    if (result == Transform::SUCCESS) {
        return PolicyEnforcingResult::SUCCESS;
    }
    requestData->transformResult = result;
    return PolicyEnforcingResult::ENFORCING_FAILURE;
}

common::Policy::EnforcingResult EdgePolicy::enforce(Response& response, const std::string& url,
                                                    const std::shared_ptr<EdgeTransformer>& transformer) const {
    if (!verifyEnforceability()) {
        return PolicyEnforcingResult::NOT_ENFORCEABLE;
    }
    const auto value = getValue();
    if (value == PolicyValue::NEVER_USE) {
        return PolicyEnforcingResult::SUCCESS;
    }
    if (value != PolicyValue::ALWAYS_USE) {
        if (!isIfRequiredFamily(value)) {
            return PolicyEnforcingResult::ENFORCING_FAILURE;
        }
        if (internalConnectivity()) {
            return PolicyEnforcingResult::SUCCESS;
        }
    }
    return transformer->removeTransformedCookies(response, url) == Transform::SUCCESS
               ? PolicyEnforcingResult::SUCCESS
               : PolicyEnforcingResult::ENFORCING_FAILURE;
}

std::ostream& operator<<(std::ostream& os, const EdgePolicy& policy) {
    return kValueNames.print(os, policy.getValue());
}

}  // namespace vyn::http
