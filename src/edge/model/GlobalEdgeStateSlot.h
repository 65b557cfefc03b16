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

    /// Told by the controller on every init; never undone. A reader that came early stops waiting for init to
    /// begin.
    static void initCalled();
    /// Told by the controller around a first init, which publishes the state at its end (or fails): readers wait
    /// for it instead of giving up while it builds.
    static void beginBuilding();
    static void endBuilding();

    /// The published state. Before init has begun it waits up to one second for it, and while a first init builds,
    /// until it has finished. Still without a state, it logs "GlobalEdgeStateController not initialized", flushes
    /// the log and throws std::logic_error. Once the state is published it waits for nothing.
    static std::shared_ptr<GlobalEdgeState> get();

    /// The published state, or an empty pointer; never waits.
    static std::shared_ptr<GlobalEdgeState> peek();

    /// The published state once no first init is building it, or an empty pointer; does not wait for init to
    /// begin.
    static std::shared_ptr<GlobalEdgeState> settled();
};

}  // namespace vyn::edge
