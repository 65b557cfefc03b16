#include <gtest/gtest.h>

#include "common/task/BackgroundTaskMarker.h"
#include "support/LogCapture.h"
#include "vyn/common/ApplicationEventHandler.h"

namespace vyn::netutils {
namespace {

TEST(ApplicationEventHandler, OneInstanceWhoseKilledFlagStaysSet) {
    const auto handler = ApplicationEventHandler::getInstance();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(ApplicationEventHandler::getInstance(), handler);
    EXPECT_FALSE(ApplicationEventHandler().isApplicationKilled());
    handler->onApplicationKilled();
    EXPECT_TRUE(ApplicationEventHandler::getInstance()->isApplicationKilled());
    handler->onApplicationKilled();
    EXPECT_TRUE(handler->isApplicationKilled());
}

TEST(BackgroundTaskMarker, LogsTheTaskItIsProgressingThrough) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    BackgroundTaskMarker("GlobalEdgeState.EdgeRefresh").markProgress();
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Progressing through background task GlobalEdgeState.EdgeRefresh, id 0.");
    EXPECT_EQ(lines[0].logger, "vyn.netutils");
    EXPECT_EQ(lines[0].level, VYN_LOG_LEVEL_INFO);
}

}  // namespace
}  // namespace vyn::netutils
