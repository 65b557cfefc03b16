#include "vyn/common/ApplicationEventHandler.h"

#include "vyn/framework/Mutex.h"

namespace vyn::netutils {
namespace {

struct Instance {
    Mutex mutex;
    std::shared_ptr<ApplicationEventHandler> handler VYN_GUARDED_BY(mutex);
};

Instance& instance() {
    static auto* shared = new Instance;
    return *shared;
}

}  // namespace

std::shared_ptr<ApplicationEventHandler> ApplicationEventHandler::getInstance() {
    auto& shared = instance();
    ScopedLock lock(shared.mutex);
    if (!shared.handler) {
        shared.handler = std::make_shared<ApplicationEventHandler>();
    }
    return shared.handler;
}

void ApplicationEventHandler::onApplicationKilled() {
    applicationKilled.store(true);
}

bool ApplicationEventHandler::isApplicationKilled() {
    return applicationKilled.load();
}

}  // namespace vyn::netutils
