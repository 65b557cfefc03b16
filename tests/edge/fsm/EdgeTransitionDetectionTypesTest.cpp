#include <chrono>
#include <climits>

#include <gtest/gtest.h>

#include "support/NetworkNamespace.h"
#include "support/RawSocketServer.h"
#include "support/SilentNameServer.h"
#include "support/WaitUntil.h"
#include "vyn/edge/DirectConnectivityTester.h"

namespace vyn::edge {
namespace {

using namespace std::chrono_literals;

// The probe resolves through the C library, which reads only the system's resolver file; in a namespace of its own
// the test shows it one that names a server that never answers, and waits 30 s for each answer.
TEST(DirectConnectivityTester, ASilentNameServerHoldsTheProbeNoLongerThanItsTimeOut) {
    VYN_IN_NETWORK_NAMESPACE();
    vyn::test::SilentNameServer silent(53);
    ASSERT_TRUE(vyn::test::NetworkNamespace::replaceSystemFile(
        "/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n"));
    DirectConnectivityTester tester(TcpEndpoint("zdv.corp.test", 8443), 2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tester.test());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GT(silent.queries(), 0) << "the look-up went to the silent server";
    // Far below the 30 s that waiting for the look-up would take, and loose enough for a loaded machine.
    EXPECT_LT(took, 15s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

// The probe would read a time-out of zero as no limit at all: a tester given no time must not try.
TEST(DirectConnectivityTester, ATimeOutOfZeroOrLessTriesNothing) {
    vyn::test::RawSocketServer server("");
    for (const int timeout : {0, -1, INT_MIN}) {
        DirectConnectivityTester tester(TcpEndpoint("127.0.0.1", static_cast<unsigned short>(server.port())), timeout);
        EXPECT_FALSE(tester.test()) << timeout;
    }
    EXPECT_EQ(server.connectionCount(), 0u);

    DirectConnectivityTester tester(TcpEndpoint("127.0.0.1", static_cast<unsigned short>(server.port())), 5);
    EXPECT_TRUE(tester.test()) << "the server takes connections";
    EXPECT_TRUE(vyn::test::waitUntil([&server] { return server.connectionCount() == 1; }));
}

}  // namespace
}  // namespace vyn::edge
