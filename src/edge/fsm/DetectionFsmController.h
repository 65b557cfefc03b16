#pragma once

#include <cstdint>
#include <functional>

#include "vyn/edge/EdgeTransitionDetectionController.h"

namespace vyn::edge {

class InternalNetworkVisibilityTester;
class NetworkTester;

/// The transition-detection controller as its machines see it. Declared here, below the machines, so that the
/// machines need nothing of the controller's implementation.
///
/// Each machine carries the generation that the controller gave it when it was built. Once a reset or a restart
/// has replaced a machine, the controller drops that machine's verdicts and timer ticks, so that nothing of an old
/// run reaches the observers or the new machines.
class DetectionFsmController : public EdgeTransitionDetectionController {
public:
    using Verdict = std::function<void(EdgeTransitionDetectionController&)>;
    using StillWanted = std::function<bool()>;

    /// Calls `verdict` with this controller, unless the machine of `generation` was replaced. While it waits for the
    /// listeners, it gives up once `stillWanted` answers false, so that a timer being killed is never kept waiting.
    virtual void deliverVerdict(std::uint64_t generation, const Verdict& verdict,
                                const StillWanted& stillWanted = {}) = 0;
    /// Queues a timer's event, unless the machine of `generation` was replaced; false when it was, and the timer
    /// has no machine left to tick for. Takes ownership.
    virtual bool enqueueTick(std::uint64_t generation, ControllerEvent* event) = 0;

    /// The stand-ins a test installed, or null. Read on the serving thread.
    virtual InternalNetworkVisibilityTester* mockInternalNetworkVisibilityTester() const = 0;
    virtual NetworkTester* mockDirectConnectivityTester() const = 0;
};

}  // namespace vyn::edge
