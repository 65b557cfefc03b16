#pragma once

#include <string>
#include <vector>

#include "vyn/common/Cookie.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/SecureString.h"

namespace vyn::edge {

/// The parameters of one edge configuration request to one edge server.
struct VYN_EXPORT EdgeConfigParams {
    std::string host;
    unsigned int port = 0;  ///< the server's TLS port
    std::string userName;
    SecureString password;
    SecureString token;                     ///< an edge (OAuth) token; when present it replaces user name and password
    std::string domain;                     ///< the domain whose configuration is asked for
    std::vector<std::string> serviceNames;  ///< sent as "service_name" parameters, in this order
    bool fromRefresh = false;               ///< built by the configuration refresh; the request does not read it
    bool refresh = false;                   ///< ask for a fresh session cookie instead of the configuration
    common::Cookie xAuthCookie;             ///< the session cookie, sent with a refresh
    bool ttlZero = false;                   ///< on a refresh, ask the server to end the session
};

}  // namespace vyn::edge
