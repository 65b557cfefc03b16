#include "vyn/edge/EdgeServiceRecordData.h"

#include <sstream>

#include <gtest/gtest.h>

namespace vyn::edge {
namespace {

TEST(EdgeServiceRecordDataTest, EqualityIgnoresTheServerButNotTheCaseOfTheHost) {
    const EdgeServiceRecordData dns("edge1.test", 443, 10, 5);
    EXPECT_EQ(dns.server, "edge1.test");
    EXPECT_TRUE(dns == EdgeServiceRecordData("edge1.test", "edge9.test", 443, 10, 5));
    EXPECT_FALSE(dns == EdgeServiceRecordData("EDGE1.test", 443, 10, 5));
    EXPECT_FALSE(dns == EdgeServiceRecordData("edge1.test", 444, 10, 5));

    const EdgeServiceRecordData named("a", "b");
    EXPECT_EQ(named.port + named.priority + named.weight, 0u);
}

TEST(EdgeServiceRecordDataTest, RanksLowerPriorityFirstThenGreaterWeight) {
    struct Case {
        unsigned int priority, weight, otherPriority, otherWeight;
        bool better;
    };
    for (const Case& c : {Case{10, 0, 20, 99, true}, Case{20, 99, 10, 0, false}, Case{10, 60, 10, 40, true},
                          Case{10, 40, 10, 60, false}, Case{10, 40, 10, 40, false}}) {
        const EdgeServiceRecordData a("a", 1, c.priority, c.weight);
        const EdgeServiceRecordData b("b", 1, c.otherPriority, c.otherWeight);
        EXPECT_EQ(a > b, c.better) << c.priority << "/" << c.weight << " vs " << c.otherPriority << "/"
                                   << c.otherWeight;
    }
}

TEST(EdgeServiceRecordDataTest, PrintsLabelsAndNumbers) {
    std::ostringstream out;
    out << EdgeServiceRecordData("h", 443, 10, 5);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("Host: ", 0), 0u);
    EXPECT_NE(text.find(" Server: "), std::string::npos);
    EXPECT_TRUE(text.ends_with(" Port: 443 Priority: 10 Weight: 5")) << text;
}

}  // namespace
}  // namespace vyn::edge
