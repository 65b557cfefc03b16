#pragma once

#include <memory>
#include <string>

#include "vyn/common/Reactor.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// Reacts to edge infrastructure events on a thread of its own. There is one process-wide instance, which the
/// edge-state controller installs at start-up; the event reporter reaches it through getInstance.
///
/// The create operations allocate an event that the caller hands to enqueue, which takes ownership. Without an
/// overriding class, operations forward to the installed instance, and throw std::logic_error when there is none.
/// Safe on any thread.
class VYN_EXPORT EdgeInfrastructureEventController {
public:
    virtual ~EdgeInfrastructureEventController();

    /// From now on queued events are dropped; setActive takes them up again.
    virtual void setOnHold() = 0;
    virtual void setActive() = 0;

    virtual void enqueue(const common::Reactor::Event* event);
    virtual common::Reactor::Event* createEdgeOauthExpiredEvent(const std::string& server);
    virtual common::Reactor::Event* createEdgeAuthenticationRequiredEvent(const std::string& server);
    virtual common::Reactor::Event* createEdgeConnectionFailedEvent(const std::string& server, bool clusterFailed);
    virtual common::Reactor::Event* createEdgeUnresolvedHostEvent(const std::string& server, bool clusterFailed);
    virtual common::Reactor::Event* createEdgeNextHopFailedEvent(const std::string& server);
    virtual common::Reactor::Event* createEdgeInternalServerErrorEvent(const std::string& server);
    virtual common::Reactor::Event* createEdgeServiceUnavailableEvent(const std::string& server);

    /// Replaces the process-wide instance; an empty pointer clears it.
    static void setInstance(std::shared_ptr<EdgeInfrastructureEventController> instance);
    static std::shared_ptr<EdgeInfrastructureEventController> getInstance();

protected:
    EdgeInfrastructureEventController() = default;
};

}  // namespace vyn::edge
