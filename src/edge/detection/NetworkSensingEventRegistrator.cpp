#include "vyn/edge/NetworkSensingEventRegistrator.h"

#include "edge/model/GlobalEdgeStateSlot.h"
#include "platform/logger/Log.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/framework/Mutex.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

constexpr std::chrono::seconds kRetryDelay{5};

}  // namespace

std::shared_ptr<NetworkSensingEventRegistrator> NetworkSensingEventRegistrator::build(
    std::weak_ptr<NetworkSensingObserver> observer) {
    if (observer.expired()) {
        return nullptr;
    }
    return buildForTesting(std::move(observer), std::make_shared<common::BackgroundTimer>(), nullptr);
}

std::shared_ptr<NetworkSensingEventRegistrator> NetworkSensingEventRegistrator::buildForTesting(
    std::weak_ptr<NetworkSensingObserver> observer, std::shared_ptr<common::BackgroundTimer> timer,
    std::shared_ptr<EdgeDetectionController> controller) {
    std::shared_ptr<NetworkSensingEventRegistrator> registrator(
        new NetworkSensingEventRegistrator(std::move(observer), std::move(timer)));
    {
        ScopedLock lock(registrator->controllerMutex_);
        registrator->controller_ = std::move(controller);
    }
    return registrator;
}

NetworkSensingEventRegistrator::NetworkSensingEventRegistrator(std::weak_ptr<NetworkSensingObserver> observer,
                                                               std::shared_ptr<common::BackgroundTimer> timer)
    : observer_(std::move(observer)), timer_(std::move(timer)) {}

NetworkSensingEventRegistrator::NetworkSensingEventRegistrator(const NetworkSensingEventRegistrator& other)
    : BackgroundTimerCallback(other),
      enable_shared_from_this(other),
      observer_(other.observer_),
      timer_(other.timer_),
      controller_(other.controller()) {}

NetworkSensingEventRegistrator::NetworkSensingEventRegistrator(NetworkSensingEventRegistrator&& other) noexcept
    : observer_(std::move(other.observer_)), timer_(std::move(other.timer_)) {
    ScopedLock lock(other.controllerMutex_);
    controller_ = std::move(other.controller_);
}

NetworkSensingEventRegistrator& NetworkSensingEventRegistrator::operator=(const NetworkSensingEventRegistrator& other) {
    if (this != &other) {
        observer_ = other.observer_;
        timer_ = other.timer_;
        auto controller = other.controller();
        ScopedLock lock(controllerMutex_);
        controller_ = std::move(controller);
    }
    return *this;
}

NetworkSensingEventRegistrator& NetworkSensingEventRegistrator::operator=(
    NetworkSensingEventRegistrator&& other) noexcept {
    if (this != &other) {
        observer_ = std::move(other.observer_);
        timer_ = std::move(other.timer_);
        // One lock at a time, so that two registrators moved into each other cannot deadlock.
        std::shared_ptr<EdgeDetectionController> controller;
        {
            ScopedLock otherLock(other.controllerMutex_);
            controller = std::move(other.controller_);
        }
        ScopedLock lock(controllerMutex_);
        controller_ = std::move(controller);
    }
    return *this;
}

NetworkSensingEventRegistrator::~NetworkSensingEventRegistrator() = default;

std::shared_ptr<EdgeDetectionController> NetworkSensingEventRegistrator::controller() const {
    ScopedLock lock(controllerMutex_);
    return controller_;
}

bool NetworkSensingEventRegistrator::doRegistration(std::shared_ptr<NetworkSensingObserver> observer) {
    auto state = GlobalEdgeStateSlot::peek();
    if (!state) {
        VYN_LOG_WARNING(kLogger) << "Start failed: Edge not initialized, retrying after 5 seconds";
        timer_->setTimer(weak_from_this(), kRetryDelay);
        return false;
    }
    std::shared_ptr<EdgeDetectionController> controller;
    {
        ScopedLock lock(controllerMutex_);
        if (!controller_) {
            controller_ = state->getEdgeDetectionController();
        }
        controller = controller_;
    }
    if (!controller) {
        VYN_LOG_WARNING(kLogger)
            << "Start failed: unable to get a pointer to the EdgeDetectionController. Unexpected condition";
        return false;
    }
    controller->registerNetworkSensingObserver(std::move(observer));
    return true;
}

void NetworkSensingEventRegistrator::onTimer() {
    auto observer = observer_.lock();
    if (!observer) {
        VYN_LOG_WARNING(kLogger) << "onTimer failed: the observer pointer is expired";
        return;
    }
    doRegistration(std::move(observer));
}

}  // namespace vyn::edge
