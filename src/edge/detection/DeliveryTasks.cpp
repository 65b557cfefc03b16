/*
 * Implements the value functions of NetworkSensingEvent and two pool tasks that carry news to
 * observers. Each task is built with its own list of observers and a snapshot of the values, and
 * execute() later goes through that list. As the task owns both, it needs no lock of the
 * controller, and an observer unregistered in the meantime is still called.
 */
#include "edge/detection/DeliveryTasks.h"

#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

}  // namespace

NetworkSensingEvent::NetworkSensingEvent(bool internalVisibilityChanged, bool edgeVisibilityChanged,
                                         bool internalVisibility, bool edgeVisibility, VisibilityMode visibilityMode,
                                         const std::string& eventName)
    : internalVisibilityChanged(internalVisibilityChanged),
      edgeVisibilityChanged(edgeVisibilityChanged),
      internalVisibility(internalVisibility),
      edgeVisibility(edgeVisibility),
      visibilityMode(visibilityMode),
      eventName(eventName) {}

// The change flags and the name count as well, so two events with the same visibility but
// different names are unequal.
bool operator==(const NetworkSensingEvent& a, const NetworkSensingEvent& b) {
    return a.internalVisibilityChanged == b.internalVisibilityChanged &&
           a.edgeVisibilityChanged == b.edgeVisibilityChanged && a.internalVisibility == b.internalVisibility &&
           a.edgeVisibility == b.edgeVisibility && a.visibilityMode == b.visibilityMode && a.eventName == b.eventName;
}

// For an internal side that has just appeared and an edge that stays hidden, the middle part
// reads: Internal network status changed to 'visible' Edge status is still 'not visible'. The mode
// is printed as its number.
std::ostream& operator<<(std::ostream& os, const NetworkSensingEvent& event) {
    auto status = [&os](bool changed, bool visible) {
        os << (changed ? " changed to" : " is still") << (visible ? " 'visible'" : " 'not visible'");
    };
    os << "Event '" << event.eventName << "'";
    os << " Internal network status";
    status(event.internalVisibilityChanged, event.internalVisibility);
    os << " Edge status";
    status(event.edgeVisibilityChanged, event.edgeVisibility);
    return os << " Visibility mode is '" << static_cast<std::int32_t>(event.visibilityMode) << "'";
}

NetworkSensingObserver::~NetworkSensingObserver() = default;

NetworkSensingEventTask::NetworkSensingEventTask(std::vector<std::shared_ptr<NetworkSensingObserver>> observers,
                                                 NetworkSensingEvent event)
    : observers_(std::move(observers)), event_(std::move(event)) {}

void NetworkSensingEventTask::execute() {
    for (const auto& observer : observers_) {
        VYN_LOG_DEBUG(kLogger) << "Notifying observer of onNetworkSensingEvent.";
        // The pointer is used unchecked, so the list must hold no null; the controller's register
        // methods turn null away.
        observer->onNetworkSensingEvent(event_);
    }
}

VisibilityChangedTask::VisibilityChangedTask(std::vector<std::shared_ptr<VisibilityChangeObserver>> observers,
                                             bool isInternalVisible, bool isEdgeVisible,
                                             bool isEdgeSrvRecordsOrderChanged)
    : observers_(std::move(observers)),
      isInternalVisible_(isInternalVisible),
      isEdgeVisible_(isEdgeVisible),
      isEdgeSrvRecordsOrderChanged_(isEdgeSrvRecordsOrderChanged) {}

void VisibilityChangedTask::execute() {
    for (const auto& observer : observers_) {
        VYN_LOG_DEBUG(kLogger) << "Notifying observer of onVisibilityChange.";
        // Passes the values from the time of queueing, which may differ from the controller's
        // present state.
        observer->onVisibilityChange(isInternalVisible_, isEdgeVisible_, isEdgeSrvRecordsOrderChanged_);
    }
}

}  // namespace vyn::edge
