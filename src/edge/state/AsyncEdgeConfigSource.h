#pragma once

#include <vector>

#include "vyn/edge/EdgeConfigParams.h"
#include "vyn/edge/GlobalEdgeState.h"

namespace vyn::edge {

/// What an asynchronous configuration request needs of the global edge state when its task runs. The state
/// implements it; the task holds it weakly, so that a queued request keeps no state alive.
class AsyncEdgeConfigSource {
public:
    virtual ~AsyncEdgeConfigSource() = default;

    virtual bool isOnHold() = 0;
    /// Fetches the configuration synchronously, server by server, into `result`; blocks for the whole fetch.
    virtual void executeEdgeConfigRequest(GlobalEdgeState::GetEdgeConfigurationResult& result,
                                          const std::vector<EdgeConfigParams>& params) = 0;
    /// True when the state is on hold, after it has cleaned up what going on hold leaves behind.
    virtual bool cleanUpWhenOnHold() = 0;
};

}  // namespace vyn::edge
