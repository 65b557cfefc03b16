#pragma once

#include <string>

#include "vyn/framework/Export.h"

namespace vyn::http {

/// The host's side of proxy authentication. Called on the thread of the transfer that met the proxy; the host answers
/// through the proxy-authentication handler's credential setter, from any thread and at any later time, also from
/// inside the call. A call that blocks holds up that transfer's thread.
class VYN_EXPORT ProxyAuthenticationCallback {
public:
    ProxyAuthenticationCallback() = default;
    virtual ~ProxyAuthenticationCallback();

    /// A proxy answered 407: it wants credentials.
    virtual void onProxyAuthenticationRequired(std::string proxyAddress) = 0;
    /// Whether the system proxy applied to the last transfers, and the upper-cased scheme it asked for.
    virtual void onProxyInfoUpdated(bool useProxy, std::string authType) = 0;
};

}  // namespace vyn::http
