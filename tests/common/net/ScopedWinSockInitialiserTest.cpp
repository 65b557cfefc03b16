#include "common/net/ScopedWinSockInitialiser.h"

#include <gtest/gtest.h>

#include "common/net/SocketStartup.h"
#include "support/LogCapture.h"

namespace vyn::ip {
namespace {

TEST(ScopedWinSockInitialiser, NestedUsesStartAndCleanUpOnceEach) {
    test::LogCapture capture;
    const int before = common::net::socketUsers();
    {
        ScopedWinSockInitialiser outer;
        EXPECT_TRUE(outer.isInitialised());
        {
            ScopedWinSockInitialiser inner;
            EXPECT_TRUE(inner.isInitialised());
            EXPECT_EQ(common::net::socketUsers(), before + 2);
        }
        EXPECT_EQ(common::net::socketUsers(), before + 1);
    }
    EXPECT_EQ(common::net::socketUsers(), before);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(SocketStartup, UnbalancedCleanUpAndOldVersionsFail) {
    int error = 0;
    const int before = common::net::socketUsers();
    ASSERT_EQ(common::net::startSockets(common::net::kSocketVersion).error, 0);
    EXPECT_TRUE(common::net::cleanupSockets(error));
    if (before == 0) {
        EXPECT_FALSE(common::net::cleanupSockets(error));
        EXPECT_NE(error, 0);
    }
    EXPECT_NE(common::net::startSockets(0x0101).error, 0);
    EXPECT_EQ(common::net::socketUsers(), before);
}

}  // namespace
}  // namespace vyn::ip
