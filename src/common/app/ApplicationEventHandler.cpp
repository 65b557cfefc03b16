#include "vyn/common/ApplicationEventHandler.h"

#include <memory>

namespace vyn::netutils {

std::shared_ptr<ApplicationEventHandler> ApplicationEventHandler::getInstance() {
    // Built on first use and never destroyed, without a lock: every request asks whether the host was killed.
    static const auto* const handler =
        new std::shared_ptr<ApplicationEventHandler>(std::make_shared<ApplicationEventHandler>());
    return *handler;
}

void ApplicationEventHandler::onApplicationKilled() {
    applicationKilled.store(true);
}

bool ApplicationEventHandler::isApplicationKilled() {
    return applicationKilled.load();
}

}  // namespace vyn::netutils
