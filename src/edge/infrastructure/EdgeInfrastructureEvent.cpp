#include "vyn/edge/EdgeInfrastructureEvent.h"

#include <mutex>
#include <stdexcept>

#include "vyn/edge/EdgeInfrastructureEventController.h"
#include "vyn/framework/GuardedSharedPtr.h"

namespace vyn::edge {

EdgeInfrastructureEvent::EdgeInfrastructureEvent(const std::string& label, const std::string& server)
    : label(label), server(server) {}

EdgeInfrastructureEvent::~EdgeInfrastructureEvent() = default;

std::string EdgeInfrastructureEvent::toString() const {
    return "label: " + label + " server: " + server;
}

EdgeOauthExpiredEvent::EdgeOauthExpiredEvent(const std::string& server)
    : EdgeInfrastructureEvent("EdgeOauthExpired", server) {}

EdgeAuthenticationRequiredEvent::EdgeAuthenticationRequiredEvent(const std::string& server)
    : EdgeInfrastructureEvent("EdgeAuthenticationRequired", server) {}

EdgeConnectionFailedEvent::EdgeConnectionFailedEvent(const std::string& server, bool clusterFailed)
    : EdgeInfrastructureEvent("EdgeConnectionFailed", server), clusterFailed(clusterFailed) {}

EdgeUnresolvedHostEvent::EdgeUnresolvedHostEvent(const std::string& server, bool clusterFailed)
    : EdgeInfrastructureEvent("EdgeUnresolvedHost", server), clusterFailed(clusterFailed) {}

EdgeNextHopFailedEvent::EdgeNextHopFailedEvent(const std::string& server)
    : EdgeInfrastructureEvent("EdgeNextHopFailed", server) {}

EdgeInternalServerErrorEvent::EdgeInternalServerErrorEvent(const std::string& server)
    : EdgeInfrastructureEvent("EdgeInternalServerErrorEvent", server) {}

EdgeServiceUnavailableEvent::EdgeServiceUnavailableEvent(const std::string& server)
    : EdgeInfrastructureEvent("EdgeServiceUnavailableEvent", server) {}

namespace {

GuardedSharedPtr<EdgeInfrastructureEventController>& instanceSlot() {
    static auto* slot = new GuardedSharedPtr<EdgeInfrastructureEventController>;
    return *slot;
}

// The interface's own operations forward to the installed instance.
std::shared_ptr<EdgeInfrastructureEventController> requireInstance() {
    auto instance = instanceSlot().load();
    if (!instance) {
        throw std::logic_error("No implementation provided for EdgeInfrastructureEventController");
    }
    return instance;
}

}  // namespace

EdgeInfrastructureEventController::~EdgeInfrastructureEventController() = default;

void EdgeInfrastructureEventController::setInstance(std::shared_ptr<EdgeInfrastructureEventController> instance) {
    instanceSlot().store(std::move(instance));
}

std::shared_ptr<EdgeInfrastructureEventController> EdgeInfrastructureEventController::getInstance() {
    return instanceSlot().load();
}

void EdgeInfrastructureEventController::enqueue(const common::Reactor::Event* event) {
    requireInstance()->enqueue(event);
}

common::Reactor::Event* EdgeInfrastructureEventController::createEdgeOauthExpiredEvent(const std::string& server) {
    return requireInstance()->createEdgeOauthExpiredEvent(server);
}

common::Reactor::Event* EdgeInfrastructureEventController::createEdgeAuthenticationRequiredEvent(
    const std::string& server) {
    return requireInstance()->createEdgeAuthenticationRequiredEvent(server);
}

common::Reactor::Event* EdgeInfrastructureEventController::createEdgeConnectionFailedEvent(const std::string& server,
                                                                                           bool clusterFailed) {
    return requireInstance()->createEdgeConnectionFailedEvent(server, clusterFailed);
}

common::Reactor::Event* EdgeInfrastructureEventController::createEdgeUnresolvedHostEvent(const std::string& server,
                                                                                         bool clusterFailed) {
    return requireInstance()->createEdgeUnresolvedHostEvent(server, clusterFailed);
}

common::Reactor::Event* EdgeInfrastructureEventController::createEdgeNextHopFailedEvent(const std::string& server) {
    return requireInstance()->createEdgeNextHopFailedEvent(server);
}

common::Reactor::Event* EdgeInfrastructureEventController::createEdgeInternalServerErrorEvent(
    const std::string& server) {
    return requireInstance()->createEdgeInternalServerErrorEvent(server);
}

common::Reactor::Event* EdgeInfrastructureEventController::createEdgeServiceUnavailableEvent(
    const std::string& server) {
    return requireInstance()->createEdgeServiceUnavailableEvent(server);
}

}  // namespace vyn::edge
