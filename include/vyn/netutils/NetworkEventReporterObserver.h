#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vyn/framework/Export.h"
#include "vyn/framework/Mutex.h"
#include "vyn/netutils/NetworkEventCallback.h"

namespace vyn::netutils {

/// Where the host subscribes to network events. Each event name reaches every callback still alive, each delivery a
/// task of its own on the single "NetEventRepObs" thread; neither reporting nor registering waits for a callback.
/// Callbacks are held weakly and leave once the host releases them. Safe on any thread.
class VYN_EXPORT NetworkEventReporterObserver {
public:
    static std::shared_ptr<NetworkEventReporterObserver> getInstance();
    /// Empties the list of callbacks.
    static void resetForTesting();

    virtual ~NetworkEventReporterObserver();
    virtual void onNetworkEvent(const std::string& eventName);
    /// Appends `callback`; one registered twice hears every event twice.
    virtual void registerForNetworkEvents(std::shared_ptr<NetworkEventCallback> callback);

protected:
    NetworkEventReporterObserver();

private:
    Mutex mutex_;
    std::vector<std::weak_ptr<NetworkEventCallback>> callbacks_ VYN_GUARDED_BY(mutex_);
};

}  // namespace vyn::netutils
