#include "edge/fsm/FsmFrame.h"

#include "platform/logger/Log.h"

namespace vyn::edge {
namespace {

static VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

thread_local bool tInTimerCallback = false;

}  // namespace

FsmTimerCallbackScope::FsmTimerCallbackScope() : previous_(tInTimerCallback) {
    tInTimerCallback = true;
}
FsmTimerCallbackScope::~FsmTimerCallbackScope() {
    tInTimerCallback = previous_;
}
bool FsmTimerCallbackScope::active() {
    return tInTimerCallback;
}

void logUnlockedController(const char* operation) {
    VYN_LOG_WARNING(kLogger) << "Unable to lock EdgeTransitionDetectionController, will not " << operation << ".";
}

void QueueingTimer::onTimer() {
    const FsmTimerCallbackScope scope;
    VYN_LOG_INFO(kLogger) << owner_ << "::onTimer";
    if (auto controller = controller_.lock()) {
        controller->enqueueTick(generation_, makeEvent(*controller));
        // The last owner may let go here, which destroys this timer: nothing may follow.
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "Unable to lock EdgeTransitionDetectionController, will not enqueue a " << eventKind()
                           << ".";
}

}  // namespace vyn::edge
