#pragma once

#include <cstdint>

#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// The host's receiver of one asynchronous configuration request. Called once, on a thread of the shared pool,
/// with the id the request handed out, unless the request was answered at once; a state that has gone or is on
/// hold by then is reported as a result. The callback may release the global edge state.
class VYN_EXPORT GetEdgeConfigurationListener {
public:
    GetEdgeConfigurationListener() = default;
    GetEdgeConfigurationListener(const GetEdgeConfigurationListener&) = default;
    GetEdgeConfigurationListener& operator=(const GetEdgeConfigurationListener&) = default;

    virtual void onGetEdgeConfigurationResult(std::uint32_t requestId,
                                              const GlobalEdgeState::GetEdgeConfigurationResult& result) = 0;
    virtual ~GetEdgeConfigurationListener();
};

}  // namespace vyn::edge
