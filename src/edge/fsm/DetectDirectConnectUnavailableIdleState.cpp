#include "edge/fsm/DetectDirectConnectUnavailableFsm.h"
#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

}  // namespace

using Fsm = DetectDirectConnectUnavailableFsm;

void Fsm::IdleState::onEntry() {
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "State entered" << std::endl;
    machine().pendingNetworkChangeEventName.clear();
    machine().count(&Statistics::countIdleStateEntered);
}

void Fsm::IdleState::onStartMonitoringEvent(const StartMonitoringEvent& event) {
    logProcessingEvent(event);
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "StartMonitoringEvent: " << event.toString();
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "Detection parameters: " << machine().parameters;
    machine().setState(machine().monitoringState);
}

// A change seen while both machines idle is the cause of what the next start of monitoring finds; one seen while
// the other machine is busy belongs to that machine.
void Fsm::IdleState::rememberInterfaceEvent(const FsmEvent& event) {
    if (machine().bothFsmsIdle) {
        logProcessingEvent(event);
        machine().pendingNetworkChangeEventName = event.getName();
        machine().bothFsmsIdle = false;
    } else {
        logIgnoringEvent(event);
        machine().pendingNetworkChangeEventName.clear();
    }
}

}  // namespace vyn::edge
