#include "vyn/platform/SystemMonitor.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/sysmon/ResumeWatcher.h"

namespace VYNSystemMonitor {
namespace {

struct Recorder : AppEventObserver, PowerEventObserver {
    std::vector<int> app;
    std::vector<int> power;
    void onAppEvent(AppStateEventTypeEnum::AppEventType event) override { app.push_back(event); }
    void onPowerEvent(PowerEventTypeEnum::PowerEventType event) override { power.push_back(event); }
};

TEST(SystemMonitor, PostedEventsReachLiveObserversOnly) {
    auto monitor = SystemMonitorFactory::getInstance();
    ASSERT_EQ(monitor, SystemMonitorFactory::getInstance());
    auto kept = std::make_shared<Recorder>();
    auto dropped = std::make_shared<Recorder>();
    monitor->registerAppEventObserver(kept);
    monitor->registerPowerEventObserver(kept);
    monitor->registerPowerEventObserver(dropped);
    std::weak_ptr<Recorder> weakDropped = dropped;
    dropped.reset();

    monitor->postAppEvent(AppStateEventTypeEnum::WakeupInBackground);
    monitor->postPowerEvent(PowerEventTypeEnum::PowerResumed);
    EXPECT_EQ(kept->app, std::vector<int>{2});
    EXPECT_EQ(kept->power, std::vector<int>{2});
    EXPECT_TRUE(weakDropped.expired());
}

TEST(ResumeWatcher, OnlyAGrownSuspendGapIsASleep) {
    using namespace std::chrono;
    EXPECT_EQ(vyn::sysmon::sleptBetween(seconds(5), seconds(605)), seconds(600));
    EXPECT_EQ(vyn::sysmon::sleptBetween(seconds(5), seconds(5)), nanoseconds::zero());
    // A wall-clock change alone moves neither the boot-time nor the monotonic clock.
    EXPECT_EQ(vyn::sysmon::sleptBetween(seconds(7), seconds(5)), nanoseconds::zero());
    EXPECT_GE(vyn::sysmon::suspendedSoFar(), nanoseconds::zero());
}

}  // namespace
}  // namespace VYNSystemMonitor
