#pragma once

#include <cstdint>
#include <ostream>

#include "vyn/edge/EdgeConfig.h"
#include "vyn/edge/HttpClientResponse.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// An edge server's answer to a configuration request, and the reading of its XML body:
///     <getEdgeConfigResponse>
///       <serviceConfig><service><name/><server><address/><port/><priority/><weight/></server>...</service>
///       </serviceConfig>
///       <edgeConfig><httpEdgeServer><server><address/><tlsPort/><udpPort/></server>...</httpEdgeServer>
///         (and sipEdgeServer, xmppEdgeServer, turnEdgeServer) <sipRequest>routes</sipRequest></edgeConfig>
///     </getEdgeConfigResponse>
/// Only the HTTP edge servers are mandatory: every other missing part is logged and left empty. The body is
/// parsed without network access or entity expansion. A value; safe on any thread.
class VYN_EXPORT EdgeConfigResponse {
public:
    enum Result : std::uint32_t {
        SUCCESS = 0,
        PARSING_FAILURE = 1,
        ELEMENT_DOES_NOT_EXIST = 2,
    };

    explicit EdgeConfigResponse(const HttpClientResponse& response) : response_(response) {}

    /// Adds what the body holds, then the answer's cookies, to `config`. On failure `config` keeps what was read
    /// before the failing part, without the cookies.
    Result parse(EdgeConfig& config) const;

private:
    HttpClientResponse response_;
};

/// Writes the enumerator's name; other values as their number.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, EdgeConfigResponse::Result result);

}  // namespace vyn::edge
