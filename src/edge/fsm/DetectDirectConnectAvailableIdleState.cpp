#include "edge/fsm/DetectDirectConnectAvailableFsm.h"
#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

}  // namespace

using Fsm = DetectDirectConnectAvailableFsm;

void Fsm::IdleState::onEntry() {
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "State entered";
    machine().resetTriggeringEventName();
    machine().count(&Statistics::countIdleStateEntered);
}

void Fsm::IdleState::onStartPollingEvent(const StartPollingEvent& event) {
    logProcessingEvent(event);
    VYN_LOG_INFO(kLogger) << getLogPrefix() << "StartPollingEvent: " << event.toString()
                          << ". Detection parameters: " << machine().parameters;
    machine().setState(machine().pollingState);
}

// The change becomes the cause that the next start's first verdicts carry.
void Fsm::IdleState::recordInterfaceEvent(const FsmEvent& event) {
    if (machine().bothFsmsIdle) {
        logProcessingEvent(event);
        machine().setTriggeringEventName(event.getName());
        machine().bothFsmsIdle = false;
    } else {
        logIgnoringEvent(event);
        machine().resetTriggeringEventName();
    }
}

}  // namespace vyn::edge
