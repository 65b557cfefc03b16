#pragma once

#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// The host's observer of configuration outcomes: a fetch or refresh ended with a configuration, or failed. Called
/// on a thread of the shared pool, only after a pass that sent a request, and not while the state is on hold or
/// applying a visibility change. A callback may register or unregister observers; one that blocks holds that pool
/// thread.
class VYN_EXPORT GlobalEdgeStateObserver {
public:
    GlobalEdgeStateObserver() = default;
    GlobalEdgeStateObserver(const GlobalEdgeStateObserver&) = default;
    GlobalEdgeStateObserver& operator=(const GlobalEdgeStateObserver&) = default;
    virtual ~GlobalEdgeStateObserver();

    virtual void onEdgeConfigurationAvailable() = 0;
    virtual void onEdgeConfigurationFailed(GlobalEdgeState::GetEdgeConfigurationResult::Result result) = 0;
};

}  // namespace vyn::edge
