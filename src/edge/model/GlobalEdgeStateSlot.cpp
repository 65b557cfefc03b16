#include "edge/model/GlobalEdgeStateSlot.h"

#include <stdexcept>
#include <utility>

#include "http/edge/EdgeStateAccess.h"
#include "platform/logger/Log.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/framework/Event.h"
#include "vyn/framework/GuardedSharedPtr.h"

namespace vyn::edge {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

constexpr int kPublicationWaitMs = 1000;

struct Slot {
    GuardedSharedPtr<GlobalEdgeState> state;
    Event published{false};
};

Slot& slot() {
    static auto* instance = new Slot;
    return *instance;
}

/// The HTTP layer's four questions, answered by the published state.
class SlotEdgeStateAccess final : public http::EdgeStateAccess {
public:
    bool isInternalConnectivityAvailable() override {
        return GlobalEdgeStateSlot::get()->isInternalConnectivityAvailable();
    }
    bool isEdgeConnectivityAvailable() override { return GlobalEdgeStateSlot::get()->isEdgeConnectivityAvailable(); }
    std::string findIPbyHost(const std::string& host) override {
        const auto controller = GlobalEdgeStateSlot::get()->getEdgeDetectionController();
        return controller ? controller->findIPbyHost(host) : std::string();
    }
    bool hasRecordedAddress() override {
        const auto controller = GlobalEdgeStateSlot::get()->getEdgeDetectionController();
        return controller && controller->isWendleVDILUMO();
    }
};

bool installBehindHttp() {
    static auto* access = new SlotEdgeStateAccess;
    http::EdgeStateAccess::install(access);
    return true;
}

// NOLINTNEXTLINE(cert-err58-cpp): a library that cannot allocate one small object at load cannot run at all.
[[maybe_unused]] const bool kInstalledBehindHttp = installBehindHttp();

}  // namespace

void GlobalEdgeStateSlot::publish(std::shared_ptr<GlobalEdgeState> state) {
    Slot& s = slot();
    const bool present = static_cast<bool>(state);
    s.state.store(std::move(state));
    if (present) {
        s.published.set();
    } else {
        s.published.reset();
    }
}

std::shared_ptr<GlobalEdgeState> GlobalEdgeStateSlot::peek() {
    return slot().state.load();
}

std::shared_ptr<GlobalEdgeState> GlobalEdgeStateSlot::get() {
    if (auto state = peek()) {
        return state;
    }
    slot().published.waitFor(kPublicationWaitMs);
    if (auto state = peek()) {
        return state;
    }
    VYN_LOG_ERROR(kLogger) << "GlobalEdgeStateController not initialized";
    VYNLog_flush();
    throw std::logic_error("GlobalEdgeStateController not initialized");
}

}  // namespace vyn::edge
