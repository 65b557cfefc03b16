#include "vyn/netutils/NetworkEventReporterObserver.h"

#include <algorithm>

#include "platform/logger/Log.h"
#include "vyn/framework/Task.h"
#include "vyn/framework/ThreadPool.h"

namespace vyn::netutils {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

// Built when the library loads, so that its one worker runs from then on; never destroyed, since host callbacks may
// still be queued when the host returns from main.
ThreadPool& eventNotificationThreadPool() {
    static auto* pool = new ThreadPool(1, 1, "NetEventRepObs", 60);
    return *pool;
}
// NOLINTNEXTLINE(cert-err58-cpp): a library that cannot start this one thread at load cannot run at all.
[[maybe_unused]] const bool kPoolBuiltAtLoad = (eventNotificationThreadPool(), true);

class NetworkEventNotificationTask : public Task {
public:
    NetworkEventNotificationTask(std::shared_ptr<NetworkEventCallback> callback, std::string eventName)
        : callback_(std::move(callback)), eventName_(std::move(eventName)) {}

    void execute() override {
        VYN_LOG_DEBUG(kLogger) << "Executing a NetworkEventNotificationTask for event: " << eventName_;
        callback_->onNetworkEvent(eventName_);
    }

private:
    std::shared_ptr<NetworkEventCallback> callback_;
    std::string eventName_;
};

}  // namespace

NetworkEventCallback::~NetworkEventCallback() = default;

NetworkEventReporterObserver::NetworkEventReporterObserver() = default;

NetworkEventReporterObserver::~NetworkEventReporterObserver() = default;

std::shared_ptr<NetworkEventReporterObserver> NetworkEventReporterObserver::getInstance() {
    struct Constructible : NetworkEventReporterObserver {};
    static auto* instance = new std::shared_ptr<NetworkEventReporterObserver>(std::make_shared<Constructible>());
    return *instance;
}

void NetworkEventReporterObserver::resetForTesting() {
    auto observer = getInstance();
    ScopedLock lock(observer->mutex_);
    observer->callbacks_.clear();
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature is the host's interface; only a weak one is kept.
void NetworkEventReporterObserver::registerForNetworkEvents(std::shared_ptr<NetworkEventCallback> callback) {
    ScopedLock lock(mutex_);
    callbacks_.emplace_back(callback);
}

void NetworkEventReporterObserver::onNetworkEvent(const std::string& eventName) {
    ScopedLock lock(mutex_);
    for (const auto& entry : callbacks_) {
        if (auto callback = entry.lock()) {
            eventNotificationThreadPool().enqueue(std::make_shared<NetworkEventNotificationTask>(callback, eventName));
        }
    }
    std::erase_if(callbacks_, [](const auto& entry) { return entry.expired(); });
}

}  // namespace vyn::netutils
