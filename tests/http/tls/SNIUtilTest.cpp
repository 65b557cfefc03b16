#include "http/tls/SNIUtil.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::netutils {
namespace {

class SNIUtilTest : public ::testing::Test {
protected:
    void TearDown() override { SNIUtil::setEdgeDomain(""); }
};

TEST_F(SNIUtilTest, MapsForeignHostsIntoTheEdgeDomain) {
    const struct {
        const char* domain;
        const char* host;
        const char* serverName;
    } cases[] = {
        {"e1.e2", "h1.d1.d2", "h1.e1.e2"},
        {"e1.e2", "h1.x.E1.e2", "h1.x.E1.e2"},
        {"e1.e2", "e1.e2", "e1.e2"},
        {"e1.e2", "10.1.2.3", "10.e1.e2"},
        {"e1.e2", "h1", ""},
        {"e1.e2.e3", "h1.e2.e3", "h1.e2.e3"},
        {"e1.e2.e3", "h1.d1.e3", "h1.e1.e2.e3"},
        {"e1", "E1", "E1"},
        {"e1", "h1.d1", "h1.e1"},
        {".e1", "h1.d1", "h1..e1"},
        {".e1", "E1", "E1"},
    };
    for (const auto& c : cases) {
        SNIUtil::setEdgeDomain(c.domain);
        EXPECT_EQ(SNIUtil::getServerNameForSNI(c.host), c.serverName) << c.domain << " / " << c.host;
        EXPECT_EQ(SNIUtil::isMatchedWithEdgeDomain(c.host), c.serverName == std::string(c.host))
            << c.domain << " / " << c.host;
    }
}

TEST_F(SNIUtilTest, SingleLabelHostIsRefused) {
    SNIUtil::setEdgeDomain("e1.e2");
    test::LogCapture capture;
    EXPECT_EQ(SNIUtil::getServerNameForSNI("h1"), "");
    EXPECT_TRUE(capture.contains("host for srv record domain was empty"));
}

TEST_F(SNIUtilTest, WithoutDomainOrHostThereIsNoName) {
    test::LogCapture capture;
    EXPECT_EQ(SNIUtil::getServerNameForSNI("h1.d1.d2"), "");
    EXPECT_FALSE(SNIUtil::isMatchedWithEdgeDomain("h1.d1.d2"));
    SNIUtil::setEdgeDomain("e1.e2");
    EXPECT_EQ(SNIUtil::getServerNameForSNI(""), "");
    const auto lines = capture.lines();
    int warnings = 0;
    for (const auto& line : lines) {
        warnings += line.message.find("] is empty ") != std::string::npos;
    }
    EXPECT_EQ(warnings, 3) << capture.text();
}

}  // namespace
}  // namespace vyn::netutils
