#include "edge/model/GlobalEdgeStateSlot.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "http/edge/EdgeStateAccess.h"
#include "platform/logger/Log.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/framework/GuardedSharedPtr.h"

namespace vyn::edge {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

constexpr auto kInitCalledWait = std::chrono::milliseconds(1000);

struct Slot {
    GuardedSharedPtr<GlobalEdgeState> state;

    std::mutex mutex;
    std::condition_variable changed;
    bool initCalled = false;  // guarded by mutex; set by every init, never cleared
    bool building = false;    // guarded by mutex; a first init is building the state
};

Slot& slot() {
    static auto* instance = new Slot;
    return *instance;
}

/// Applies a change that readers may wait for, and wakes them.
template <typename Change>
void change(Slot& s, Change&& apply) {
    {
        std::lock_guard lock(s.mutex);
        apply();
    }
    s.changed.notify_all();
}

void awaitBuilding(Slot& s, std::unique_lock<std::mutex>& lock) {
    s.changed.wait(lock, [&] { return !s.building; });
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
    change(s, [&] { s.state.store(std::move(state)); });
}

void GlobalEdgeStateSlot::initCalled() {
    Slot& s = slot();
    change(s, [&] { s.initCalled = true; });
}

void GlobalEdgeStateSlot::beginBuilding() {
    Slot& s = slot();
    change(s, [&] {
        s.building = true;
        s.initCalled = true;
    });
}

void GlobalEdgeStateSlot::endBuilding() {
    Slot& s = slot();
    change(s, [&] { s.building = false; });
}

std::shared_ptr<GlobalEdgeState> GlobalEdgeStateSlot::peek() {
    return slot().state.load();
}

std::shared_ptr<GlobalEdgeState> GlobalEdgeStateSlot::get() {
    if (auto state = peek()) {
        return state;
    }
    {
        Slot& s = slot();
        std::unique_lock lock(s.mutex);
        s.changed.wait_for(lock, kInitCalledWait, [&] { return s.initCalled || s.state; });
        awaitBuilding(s, lock);
    }
    if (auto state = peek()) {
        return state;
    }
    VYN_LOG_ERROR(kLogger) << "GlobalEdgeStateController not initialized";
    VYNLog_flush();
    throw std::logic_error(
        "Unable to access GlobalEdgeState instance. GlobalEdgeStateController not initialized. Call init method "
        "before");
}

std::shared_ptr<GlobalEdgeState> GlobalEdgeStateSlot::settled() {
    if (auto state = peek()) {
        return state;
    }
    {
        Slot& s = slot();
        std::unique_lock lock(s.mutex);
        awaitBuilding(s, lock);
    }
    return peek();
}

}  // namespace vyn::edge
