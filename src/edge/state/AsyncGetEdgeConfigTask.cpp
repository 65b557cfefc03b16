#include "edge/state/AsyncGetEdgeConfigTask.h"

#include <utility>

#include "platform/logger/Log.h"
#include "vyn/framework/Mutex.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

using Result = GlobalEdgeState::GetEdgeConfigurationResult;

constexpr const char* kOnHoldMessage =
    "Current Status of GlobalEdgeState is onHold - will return EDGE_CONNECTIVITY_UNAVAILABLE.";

std::uint32_t nextTaskId() {
    static auto* mutex = new Mutex;
    static std::uint32_t counter = 1;
    ScopedLock lock(mutex);
    return counter++;
}

}  // namespace

AsyncGetEdgeConfigTask::AsyncGetEdgeConfigTask(const std::vector<EdgeConfigParams>& params,
                                               std::shared_ptr<GetEdgeConfigurationListener> listener,
                                               std::weak_ptr<AsyncEdgeConfigSource> globalEdgeState)
    : id_(nextTaskId()), params_(params), listener_(std::move(listener)), globalEdgeState_(std::move(globalEdgeState)) {
    VYN_LOG_DEBUG(kLogger) << "Creating AsyncGetEdgeConfigTask [" << id_ << "]";
}

void AsyncGetEdgeConfigTask::execute() {
    VYN_LOG_DEBUG(kLogger) << "Executing AsyncGetEdgeConfigTask [" << id_ << "]";
    Result result(EdgeConfig(), Result::INTERNAL_ERROR);
    if (const auto state = globalEdgeState_.lock()) {
        result = fetch(*state);
    } else {
        VYN_LOG_ERROR(kLogger) << "Failed to achieve temporary ownership of GlobalEdgeState. Notify "
                                  "GetEdgeConfigurationListener with error: INTERNAL_ERROR";
    }
    // The temporary ownership ends before the listener runs, which may let the host tear the state down.
    listener_->onGetEdgeConfigurationResult(id_, result);
}

GlobalEdgeState::GetEdgeConfigurationResult AsyncGetEdgeConfigTask::fetch(AsyncEdgeConfigSource& state) const {
    if (state.isOnHold()) {
        VYN_LOG_DEBUG(kLogger) << kOnHoldMessage;
        return {EdgeConfig(), Result::EDGE_CONNECTIVITY_UNAVAILABLE};
    }
    Result result(EdgeConfig(), Result::INTERNAL_ERROR);
    state.executeEdgeConfigRequest(result, params_);
    if (state.cleanUpWhenOnHold()) {
        VYN_LOG_DEBUG(kLogger) << kOnHoldMessage;
        return {EdgeConfig(), Result::EDGE_CONNECTIVITY_UNAVAILABLE};
    }
    return result;
}

}  // namespace vyn::edge
