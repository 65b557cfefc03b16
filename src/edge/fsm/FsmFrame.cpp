#include "edge/fsm/FsmFrame.h"

#include "platform/logger/Log.h"

namespace vyn::edge {

VYNLogger* fsmLogger() {
    static VYNLogger* const logger = VYNLogger_getLogger("vyn.edge");
    return logger;
}

namespace {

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
    VYN_LOG_WARNING(fsmLogger()) << "Unable to lock EdgeTransitionDetectionController, will not " << operation << ".";
}

void FsmFrameBase::setDetectionParameters(const DetectionParameters& next) {
    if (internalTester && next == parameters) {
        return;  // a repeated start command keeps what the tester found
    }
    parameters = next;
    internalTester = std::make_unique<InternalNetworkVisibilityTester>(
        parameters.internalDomainName, parameters.serverEndpoints, parameters.enterpriseNetworkSensor);
}

void FsmFrameBase::report(const char* operation, const DetectionFsmController::Verdict& verdict,
                          const DetectionFsmController::StillWanted& stillWanted) const {
    if (auto controller = controller_.lock()) {
        // The controller's last owner may let go inside the listeners; the controller then ends here, and with
        // it this machine, so nothing may follow.
        controller->deliverVerdict(generation_, verdict, stillWanted);
        return;
    }
    logUnlockedController(operation);
}

void FsmFrameBase::logNotStarted() const {
    VYN_LOG_DEBUG(fsmLogger()) << name_ << "Fsm is not started! Ignore FsmEvent.";
}

void QueueingTimer::onTimer() {
    const FsmTimerCallbackScope scope;
    VYN_LOG_INFO(fsmLogger()) << owner_ << "::onTimer";
    if (auto controller = controller_.lock()) {
        if (!controller->enqueueTick(generation_, makeEvent(*controller))) {
            // A reset replaced the machine that armed this timer, which only waits to be destroyed: the timer
            // ends now rather than ticking for nobody until then.
            killTimer();
        }
        // The last owner may let go here, which destroys this timer: nothing may follow.
        return;
    }
    VYN_LOG_DEBUG(fsmLogger()) << "Unable to lock EdgeTransitionDetectionController, will not enqueue a " << eventKind()
                               << ".";
}

}  // namespace vyn::edge
