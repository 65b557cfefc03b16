#pragma once

#include <memory>

#include "vyn/framework/Export.h"

/// The client's system monitor: it tells observers when the application changes state and when the machine's power
/// state changes. Observers are held weakly and never unregistered; one that has gone is purged. They are called on
/// the monitor's own thread (or on the host's thread for events the host posts), with no lock held.
///
/// On Linux a resume from suspend is noticed without polling: the kernel cancels a wall-clock timer whenever the
/// wall clock jumps, and a jump that comes with a grown gap between the boot-time and monotonic clocks is a resume.
namespace VYNSystemMonitor {

namespace AppStateEventTypeEnum {
enum AppEventType : int {
    AppEnteredBackground = 0,
    AppEnteredForeground = 1,
    WakeupInBackground = 2,
};
}  // namespace AppStateEventTypeEnum

namespace PowerEventTypeEnum {
enum PowerEventType : int {
    PowerSuspend = 0,
    PowerStatusChange = 1,
    PowerResumed = 2,
};
}  // namespace PowerEventTypeEnum

class VYN_EXPORT AppEventObserver {
public:
    virtual ~AppEventObserver() = default;
    virtual void onAppEvent(AppStateEventTypeEnum::AppEventType event) = 0;
};

class VYN_EXPORT PowerEventObserver {
public:
    virtual ~PowerEventObserver() = default;
    virtual void onPowerEvent(PowerEventTypeEnum::PowerEventType event) = 0;
};

class VYN_EXPORT SystemMonitor {
public:
    virtual ~SystemMonitor() = default;

    virtual void registerAppEventObserver(std::weak_ptr<AppEventObserver> observer) = 0;
    virtual void registerPowerEventObserver(std::weak_ptr<PowerEventObserver> observer) = 0;

    /// For the host: hands an event to every observer, on the calling thread.
    virtual void postAppEvent(AppStateEventTypeEnum::AppEventType event) = 0;
    virtual void postPowerEvent(PowerEventTypeEnum::PowerEventType event) = 0;
};

class VYN_EXPORT SystemMonitorFactory {
public:
    /// The process's monitor. The first call starts watching for resumes.
    static std::shared_ptr<SystemMonitor> getInstance();
};

}  // namespace VYNSystemMonitor
