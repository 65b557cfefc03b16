#include "vyn/edge/ReachableEdgeServerManager.h"

#include <sstream>

#include <gtest/gtest.h>

#include "edge/support/CachedFiles.h"

namespace vyn::edge {
namespace {

using Records = std::vector<EdgeServiceRecordData>;

std::string text(const Records& records) {
    std::ostringstream out;
    for (const auto& r : records) {
        out << r.host << (r.server != r.host ? "=" + r.server : "") << "/" << r.priority << "/" << r.weight << " ";
    }
    return out.str();
}

class ReachableEdgeServerManagerTest : public ::testing::Test {
protected:
    test::CachedFiles files_;
    const Records srv_{{"a", 443, 10, 10}, {"b", 443, 10, 20}, {"c", 443, 20, 0}};
};

TEST_F(ReachableEdgeServerManagerTest, TheLastGoodServerLeadsTheListWhileItIsReachable) {
    ReachableEdgeServerManager manager;
    EXPECT_EQ(text(manager.getEdgeServiceRecordData(srv_)), "a/10/10 b/10/20 c/20/0 ") << "nothing remembered";

    manager.setLastSucceededEdgeRecordAndServer("b", "b2", true);
    EXPECT_EQ(text(manager.getEdgeServiceRecordData(srv_)), "b=b2/10/20 a/10/10 c/20/0 b/10/20 ");
    manager.resetReachableEdgeServer();
    EXPECT_EQ(text(manager.getEdgeServiceRecordData(srv_)), "a/10/10 b/10/20 c/20/0 ");
    const Records leading{srv_[1], srv_[0]};
    EXPECT_EQ(text(manager.getEdgeServiceRecordData(leading)), "b=b2/10/20 a/10/10 b/10/20 ")
        << "the rewrite applies when the record leads, reachable or not";

    manager.setLastSucceededEdgeRecordAndServer("b", "b", true);
    EXPECT_EQ(text(manager.getEdgeServiceRecordData(srv_)), "b/10/20 a/10/10 c/20/0 ") << "no second copy";
    manager.terminateEdgeSession();
    EXPECT_EQ(manager.getLastSucceededEdgeRecordAndServer(), "b");
    EXPECT_EQ(text(manager.getEdgeServiceRecordData(srv_)), "a/10/10 b/10/20 c/20/0 ");
}

TEST_F(ReachableEdgeServerManagerTest, RecordedAddressesComeFirstAndReplaceTheRememberedServer) {
    ReachableEdgeServerManager manager;
    manager.setLastSucceededEdgeRecordAndServer("b", "b2", true);
    EXPECT_FALSE(manager.isWendleVDILUMO());
    manager.setEdgeRecordAndIp("r1", "192.0.2.1");
    manager.setEdgeRecordAndIp("r2", "192.0.2.2");
    manager.setEdgeRecordAndIp("r0", "");
    EXPECT_TRUE(manager.isWendleVDILUMO());
    EXPECT_EQ(manager.findIPbyHost("r1"), "192.0.2.1");
    EXPECT_EQ(manager.findIPbyHost("R1"), "");
    EXPECT_EQ(text(manager.getEdgeServiceRecordData(srv_)), "r2/0/0 r1/0/0 a/10/10 b/10/20 c/20/0 ");
}

TEST_F(ReachableEdgeServerManagerTest, MovesTheRememberedRecordToTheFrontWhenItRanksAsWell) {
    ReachableEdgeServerManager manager;
    Records records = srv_;
    EXPECT_TRUE(manager.updateEdgeSrvRecordsWithSucceededRecord(records)) << "nothing remembered";

    manager.setLastSucceededEdgeRecordAndServer("b", "b2", false);
    records = srv_;
    records[0].server = "stale";
    EXPECT_FALSE(manager.updateEdgeSrvRecordsWithSucceededRecord(records));
    EXPECT_EQ(text(records), "b/10/20 a/10/10 c/20/0 ") << "servers reset to their hosts";

    manager.setLastSucceededEdgeRecordAndServer("c", "c", false);
    records = srv_;
    EXPECT_TRUE(manager.updateEdgeSrvRecordsWithSucceededRecord(records));
    EXPECT_EQ(text(records), text(srv_));

    Records empty;
    EXPECT_FALSE(manager.updateEdgeSrvRecordsWithSucceededRecord(empty));
}

TEST_F(ReachableEdgeServerManagerTest, MergesANewAnswerIntoTheListInUse) {
    const Records current{{"x", "x-server", 443, 10, 0}};
    const Records updated{{"y", 443, 5, 0}, {"x", 443, 10, 0}, {"z", 443, 20, 0}};
    EXPECT_EQ(text(ReachableEdgeServerManager::getOrderedListOfUpdatedEdgeHosts(current, updated)),
              "y/5/0 x=x-server/10/0 z/20/0 ");
}

TEST_F(ReachableEdgeServerManagerTest, TheNextInstanceLoadsWhatWasRememberedWithoutShowingIt) {
    {
        ReachableEdgeServerManager manager;
        manager.setEdgeRecordAndIp("edge-a.corp", "192.0.2.1");
        manager.setEdgeRecordAndIp("10.0.0.1", "192.0.2.9");  // no element can carry this name
        manager.setLastSucceededEdgeRecordAndServer("edge1.corp.localhost", "edge2.corp.localhost", true);
        EXPECT_EQ(manager.findIPbyHost("10.0.0.1"), "192.0.2.9") << "kept in memory";
    }
    EXPECT_EQ(files_.raw("edge-server-info.dat").find("corp"), std::string::npos);
    EXPECT_EQ(files_.read("edge-server-info.dat"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<EdgeServerInfo version=\"1.0\">\n"
              " <edgeRecord>\n"
              "  <server>edge1.corp.localhost</server>\n"
              " </edgeRecord>\n"
              " <edgeServer>\n"
              "  <server>edge2.corp.localhost</server>\n"
              " </edgeServer>\n"
              " <edgeRecordIP>\n"
              "  <edge-a.corp>192.0.2.1</edge-a.corp>\n"
              " </edgeRecordIP>\n"
              "</EdgeServerInfo>\n");

    ReachableEdgeServerManager next;
    EXPECT_EQ(next.getLastSucceededEdgeRecordAndServer(), "edge1.corp.localhost");
    EXPECT_EQ(next.findIPbyHost("edge-a.corp"), "192.0.2.1");
    const Records records{{"edge0", 443, 10, 0}, {"edge1.corp.localhost", 443, 10, 0}};
    EXPECT_EQ(text(next.getEdgeServiceRecordData(records)), "edge-a.corp/0/0 edge0/10/0 edge1.corp.localhost/10/0 ")
        << "the reachable flag does not survive; the table does";
}

TEST_F(ReachableEdgeServerManagerTest, AnEmptyTableAndADamagedFileLoseNothingElse) {
    {
        ReachableEdgeServerManager manager;
        manager.setLastSucceededEdgeRecordAndServer("r", "", false);
    }
    EXPECT_NE(files_.read("edge-server-info.dat").value_or("").find(" <edgeRecordIP/>\n"), std::string::npos);
    EXPECT_NE(files_.read("edge-server-info.dat").value_or("").find("  <server></server>\n"), std::string::npos);
    EXPECT_EQ(ReachableEdgeServerManager().getLastSucceededEdgeRecordAndServer(), "r");

    files_.flipByte("edge-server-info.dat", 30);
    EXPECT_EQ(ReachableEdgeServerManager().getLastSucceededEdgeRecordAndServer(), "");
    ReachableEdgeServerManager manager;
    manager.clearCache();
    EXPECT_EQ(files_.read("edge-server-info.dat"), "");
}

}  // namespace
}  // namespace vyn::edge
