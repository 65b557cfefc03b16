#pragma once

#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// The host's observer of configuration outcomes. Called on a thread of the shared pool, only after a pass that
/// sent a request.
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
