#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "edge/state/AsyncEdgeConfigSource.h"
#include "vyn/edge/EdgeConfigParams.h"
#include "vyn/edge/GetEdgeConfigurationListener.h"
#include "vyn/framework/Task.h"

namespace vyn::edge {

/// One asynchronous configuration request, run once on the shared pool. It calls its listener exactly once, on
/// the pool thread, with its id and the result: INTERNAL_ERROR when the state is gone, EDGE_CONNECTIVITY_UNAVAILABLE
/// when it is or goes on hold (a fetched configuration is then discarded), otherwise what the fetch produced.
/// Nothing cancels a queued task.
class AsyncGetEdgeConfigTask : public Task {
public:
    /// Takes the next process-wide id: 1 for the first task, wrapping after the largest 32-bit value.
    /// `listener` must not be empty.
    AsyncGetEdgeConfigTask(const std::vector<EdgeConfigParams>& params,
                           std::shared_ptr<GetEdgeConfigurationListener> listener,
                           std::weak_ptr<AsyncEdgeConfigSource> globalEdgeState);

    void execute() override;
    std::uint32_t getTaskId() const { return id_; }

private:
    GlobalEdgeState::GetEdgeConfigurationResult fetch(AsyncEdgeConfigSource& state) const;

    const std::uint32_t id_;
    const std::vector<EdgeConfigParams> params_;
    const std::shared_ptr<GetEdgeConfigurationListener> listener_;
    const std::weak_ptr<AsyncEdgeConfigSource> globalEdgeState_;
};

}  // namespace vyn::edge
