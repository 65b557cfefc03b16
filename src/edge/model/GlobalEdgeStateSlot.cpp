#include "edge/model/GlobalEdgeStateSlot.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "http/edge/EdgeStateAccess.h"
#include "platform/logger/Log.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/framework/GuardedSharedPtr.h"
#include "vyn/framework/PlainMutex.h"

namespace vyn::edge {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

constexpr auto kInitCalledWait = std::chrono::milliseconds(1000);

struct Slot {
    GuardedSharedPtr<GlobalEdgeState> state;

    PlainMutex mutex;
    PlainCondition changed;
    bool initCalled VYN_GUARDED_BY(mutex) = false;  // set by every init, never cleared
    bool building VYN_GUARDED_BY(mutex) = false;    // a first init is building the state
};

Slot& slot() {
    static auto* instance = new Slot;
    return *instance;
}

/// Holds the slot's mutex for a change that readers may wait for, and wakes them once it has let go.
class VYN_SCOPED_CAPABILITY Change {
public:
    explicit Change(Slot& s) VYN_ACQUIRE(s.mutex) : slot_(s) { slot_.mutex.lock(); }
    ~Change() VYN_RELEASE() {
        slot_.mutex.unlock();
        slot_.changed.notifyAll();
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

private:
    Slot& slot_;
};

void awaitBuilding(Slot& s) VYN_REQUIRES(s.mutex) {
    s.changed.wait(s.mutex, [&s]() VYN_REQUIRES(s.mutex) { return !s.building; });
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
    const Change change(s);
    s.state.store(std::move(state));
}

void GlobalEdgeStateSlot::initCalled() {
    Slot& s = slot();
    const Change change(s);
    s.initCalled = true;
}

void GlobalEdgeStateSlot::beginBuilding() {
    Slot& s = slot();
    const Change change(s);
    s.building = true;
    s.initCalled = true;
}

void GlobalEdgeStateSlot::endBuilding() {
    Slot& s = slot();
    const Change change(s);
    s.building = false;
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
        PlainLock lock(s.mutex);
        s.changed.waitFor(s.mutex, kInitCalledWait, [&s]() VYN_REQUIRES(s.mutex) { return s.initCalled || s.state; });
        awaitBuilding(s);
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
        PlainLock lock(s.mutex);
        awaitBuilding(s);
    }
    return peek();
}

}  // namespace vyn::edge
