#pragma once

#include <memory>

#include "vyn/common/BackgroundTimer.h"
#include "vyn/edge/NetworkSensingEvent.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/Mutex.h"

namespace vyn::edge {

class EdgeDetectionController;

/// Registers the host's network-sensing observer with edge detection, also before the edge state exists: until it
/// does, it tries again every 5 s on a background timer, for as long as the observer lives. Holds the observer weakly.
/// The first attempt runs on the host's thread, retries on the core utilities' shared pool.
class VYN_EXPORT NetworkSensingEventRegistrator : public common::BackgroundTimerCallback,
                                                  public std::enable_shared_from_this<NetworkSensingEventRegistrator> {
public:
    /// Null when the observer is already gone.
    static std::shared_ptr<NetworkSensingEventRegistrator> build(std::weak_ptr<NetworkSensingObserver> observer);
    static std::shared_ptr<NetworkSensingEventRegistrator> buildForTesting(
        std::weak_ptr<NetworkSensingObserver> observer, std::shared_ptr<common::BackgroundTimer> timer,
        std::shared_ptr<EdgeDetectionController> controller);

    /// Copies and moves take the observer, the timer and the controller, not the link to an owning shared pointer:
    /// a copy works once a shared pointer owns it.
    NetworkSensingEventRegistrator(const NetworkSensingEventRegistrator& other);
    NetworkSensingEventRegistrator(NetworkSensingEventRegistrator&& other) noexcept;
    NetworkSensingEventRegistrator& operator=(const NetworkSensingEventRegistrator& other);
    NetworkSensingEventRegistrator& operator=(NetworkSensingEventRegistrator&& other) noexcept;
    ~NetworkSensingEventRegistrator() override;
    void onTimer() override;
    /// True once the observer was handed to the edge detection controller.
    virtual bool doRegistration(std::shared_ptr<NetworkSensingObserver> observer);

protected:
    NetworkSensingEventRegistrator(std::weak_ptr<NetworkSensingObserver> observer,
                                   std::shared_ptr<common::BackgroundTimer> timer);

private:
    std::shared_ptr<EdgeDetectionController> controller() const;

    std::weak_ptr<NetworkSensingObserver> observer_;
    std::shared_ptr<common::BackgroundTimer> timer_;
    mutable Mutex controllerMutex_;  // a host call and a retry may look the controller up at once
    std::shared_ptr<EdgeDetectionController> controller_ VYN_GUARDED_BY(controllerMutex_);
};

}  // namespace vyn::edge
