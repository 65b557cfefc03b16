#pragma once

#include <memory>

#include "vyn/edge/GlobalEdgeState.h"

namespace vyn::edge {

/// The process-wide global edge state, as the edge-state controller publishes it, for the parts of the library
/// that must not include the controller: the HTTP layer's edge questions (installed behind
/// http::EdgeStateAccess when the library loads) and edge detection. Safe on any thread.
class GlobalEdgeStateSlot {
public:
    GlobalEdgeStateSlot() = delete;

    /// Publishes the state and wakes every reader that waits for it. An empty pointer withdraws it again.
    static void publish(std::shared_ptr<GlobalEdgeState> state);

    /// The published state. Before there is one it waits up to one second, then logs
    /// "GlobalEdgeStateController not initialized", flushes the log and throws std::logic_error. Once the state
    /// is published it waits for nothing.
    static std::shared_ptr<GlobalEdgeState> get();

    /// The published state, or an empty pointer; never waits.
    static std::shared_ptr<GlobalEdgeState> peek();
};

}  // namespace vyn::edge
