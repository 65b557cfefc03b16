#include "vyn/platform/SystemMonitor.h"

#include "platform/sysmon/ResumeWatcher.h"
#include "vyn/framework/WeakObserverList.h"

namespace VYNSystemMonitor {
namespace {

class SystemMonitorImpl final : public SystemMonitor {
public:
    void registerAppEventObserver(std::weak_ptr<AppEventObserver> observer) override {
        appObservers_.add(observer.lock());
    }
    void registerPowerEventObserver(std::weak_ptr<PowerEventObserver> observer) override {
        powerObservers_.add(observer.lock());
    }
    void postAppEvent(AppStateEventTypeEnum::AppEventType event) override {
        appObservers_.notify([event](AppEventObserver& observer) { observer.onAppEvent(event); });
    }
    void postPowerEvent(PowerEventTypeEnum::PowerEventType event) override {
        powerObservers_.notify([event](PowerEventObserver& observer) { observer.onPowerEvent(event); });
    }

private:
    vyn::WeakObserverList<AppEventObserver> appObservers_;
    vyn::WeakObserverList<PowerEventObserver> powerObservers_;
};

}  // namespace

std::shared_ptr<SystemMonitor> SystemMonitorFactory::getInstance() {
    // Never destroyed: the resume watcher and late observers may reach it during exit.
    static auto* instance = new std::shared_ptr<SystemMonitor>([] {
        auto monitor = std::make_shared<SystemMonitorImpl>();
        std::weak_ptr<SystemMonitor> weak = monitor;
        vyn::sysmon::startResumeWatcher([weak] {
            if (auto live = weak.lock()) {
                live->postPowerEvent(PowerEventTypeEnum::PowerResumed);
            }
        });
        return monitor;
    }());
    return *instance;
}

}  // namespace VYNSystemMonitor
