#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "vyn/common/ValuePolicy.h"
#include "vyn/framework/Export.h"

namespace vyn::http {

class EdgeTransformer;
class HttpRequestData;
struct Response;

/// The values of EdgePolicy.
struct EdgePolicyValue {
    enum Value : std::uint32_t {
        USE_IF_REQUIRED = 0,
        NEVER_USE = 1,
        ALWAYS_USE = 2,
        USE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN = 3,
        USE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH = 4,
        USE_IF_REQUIRED_AUTHENTICATE_WITH_EDGE_TOKEN_AND_SELVO_COOKIE = 5,
    };
};

/// Whether an HTTP request travels through the edge, and how it then authenticates there.
///
/// The if-required values send a request through the edge only when the enterprise network cannot be reached
/// directly; they differ in the edge transformer's operation that rewrites the request. Every value but NEVER_USE
/// reads the process-wide edge state on each call, and so lets its std::logic_error pass when the edge state has not
/// been initialised. Immutable; enforce runs on the thread that prepares or finishes a transfer.
class VYN_EXPORT EdgePolicy : public common::ValuePolicy<EdgePolicyValue::Value> {
public:
    using PolicyValue = EdgePolicyValue;

    static const std::shared_ptr<common::Policy>& USE_EDGE_IF_REQUIRED_POLICY;
    static const std::shared_ptr<common::Policy>& NEVER_USE_EDGE_POLICY;
    static const std::shared_ptr<common::Policy>& ALWAYS_USE_EDGE_POLICY;
    static const std::shared_ptr<common::Policy>& USE_EDGE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN_POLICY;
    static const std::shared_ptr<common::Policy>& USE_EDGE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH_POLICY;
    static const std::shared_ptr<common::Policy>& USE_EDGE_IF_REQUIRED_AUTHENTICATE_EDGE_TOKEN_AND_SELVO_COOKIE_POLICY;

    /// Of failure class SOFT_FAILURE.
    explicit EdgePolicy(Value value);

    std::string getName() const override;
    /// Enforceable while one road is open: the enterprise network directly, or the edge where the value allows it.
    bool verifyEnforceability() const override;

    /// Before a transfer: has the transformer rewrite the request for the edge when the value requires it. A failed
    /// rewriting leaves its result in the request data and answers ENFORCING_FAILURE.
    EnforcingResult enforce(const std::shared_ptr<HttpRequestData>& requestData,
                            const std::shared_ptr<EdgeTransformer>& transformer) const;
    /// After a transfer: has the transformer take the edge's own cookies out of the response when the edge was used.
    EnforcingResult enforce(Response& response, const std::string& url,
                            const std::shared_ptr<EdgeTransformer>& transformer) const;
};

/// Writes the name of the policy's value, or the unsigned number of a value without one.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const EdgePolicy& policy);

}  // namespace vyn::http
