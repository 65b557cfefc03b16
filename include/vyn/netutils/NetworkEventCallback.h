#pragma once

#include <string>

#include "vyn/framework/Export.h"

namespace vyn::netutils {

/// The host's sink for network event names ("hintNetworkIsInUse", "hintedgeInfrastructureEvent", ...). Called on
/// the library's "NetEventRepObs" thread, one event at a time, in the order the events were reported.
class VYN_EXPORT NetworkEventCallback {
public:
    NetworkEventCallback() = default;
    NetworkEventCallback(const NetworkEventCallback&) = default;
    NetworkEventCallback& operator=(const NetworkEventCallback&) = default;
    virtual void onNetworkEvent(const std::string& eventName) = 0;
    virtual ~NetworkEventCallback();
};

}  // namespace vyn::netutils
