#include "platform/dnsutils/DnsMessage.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vyn::dns {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kA = 1, kCname = 5, kAaaa = 28, kSrv = 33;

Bytes encodeName(const std::string& name) {
    Bytes out;
    std::size_t start = 0;
    while (start < name.size()) {
        const auto end = std::min(name.find('.', start), name.size());
        out.push_back(static_cast<std::uint8_t>(end - start));
        out.insert(out.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(end));
        start = end + 1;
    }
    out.push_back(0);
    return out;
}

void put16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

struct Answer {
    std::string owner;
    std::uint16_t type;
    std::uint32_t ttl;
    Bytes rdata;
};

/// A reply to one question of `type` for `question`.
Bytes reply(const std::string& question, std::uint16_t type, const std::vector<Answer>& answers) {
    Bytes out{0x12, 0x34, 0x81, 0x80, 0, 1};
    put16(out, static_cast<unsigned>(answers.size()));
    out.insert(out.end(), {0, 0, 0, 0});
    const auto name = encodeName(question);
    out.insert(out.end(), name.begin(), name.end());
    put16(out, type);
    put16(out, 1);
    for (const auto& answer : answers) {
        const auto owner = encodeName(answer.owner);
        out.insert(out.end(), owner.begin(), owner.end());
        put16(out, answer.type);
        put16(out, 1);
        put16(out, answer.ttl >> 16);
        put16(out, answer.ttl & 0xffff);
        put16(out, static_cast<unsigned>(answer.rdata.size()));
        out.insert(out.end(), answer.rdata.begin(), answer.rdata.end());
    }
    return out;
}

Bytes srvData(unsigned priority, unsigned weight, unsigned port, const std::string& target) {
    Bytes out;
    put16(out, priority);
    put16(out, weight);
    put16(out, port);
    const auto name = encodeName(target);
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

TEST(DnsMessage, TakesOnlyRecordsOfTheQuestionAndItsAliasChain) {
    const auto message = reply("www.example", kA,
                               {{"www.example", kCname, 60, encodeName("edge.example")},
                                {"elsewhere.example", kA, 60, {192, 0, 2, 9}},
                                {"EDGE.example", kA, 0x80000000u, {192, 0, 2, 1}},
                                {"edge.example", kAaaa, 60, Bytes(16, 1)}});
    std::vector<ARecord> records;
    ASSERT_TRUE(readAnswer(message, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].getName(), "EDGE.example");
    EXPECT_EQ(records[0].getAddress(), "192.0.2.1");
    EXPECT_EQ(records[0].getTtl(), 0);  // a time-to-live with the top bit set counts as none

    std::vector<AAAARecord> v6;
    ASSERT_TRUE(readAnswer(message, v6));
    ASSERT_EQ(v6.size(), 1u);
    EXPECT_EQ(v6[0].getAddress(), "101:101:101:101:101:101:101:101");
}

TEST(DnsMessage, AliasLoopEndsWithoutRecords) {
    const auto message =
        reply("a.example", kA,
              {{"a.example", kCname, 60, encodeName("b.example")}, {"b.example", kCname, 60, encodeName("a.example")}});
    std::vector<ARecord> records;
    EXPECT_TRUE(readAnswer(message, records));
    EXPECT_TRUE(records.empty());
}

TEST(DnsMessage, ServiceTargetOfRootIsDropped) {
    const auto message = reply("_s._tcp.example", kSrv,
                               {{"_s._tcp.example", kSrv, 30, srvData(1, 2, 443, "host.example")},
                                {"_s._tcp.example", kSrv, 30, srvData(0, 0, 0, "")}});
    std::vector<ServiceResourceRecord> records;
    ASSERT_TRUE(readAnswer(message, records));
    EXPECT_THAT(records, ::testing::ElementsAre(ServiceResourceRecord(1, 2, 443, "host.example", 30)));
}

TEST(DnsMessage, MalformedRepliesGiveNothing) {
    auto good = reply("x.example", kA, {{"x.example", kA, 60, {192, 0, 2, 1}}});
    auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto longRdata = good;
    longRdata[good.size() - 5] = 9;  // rdata length past the end
    auto srvCut = reply("s.example", kSrv, {{"s.example", kSrv, 60, srvData(1, 1, 1, "t.example")}});
    srvCut[srvCut.size() - srvData(1, 1, 1, "t.example").size() - 1] = 10;  // rdata ends inside the target
    const struct {
        const char* what;
        Bytes message;
        std::uint16_t type;
    } cases[] = {
        {"header cut", cut(good, 7), kA},
        {"question cut", cut(good, 15), kA},
        {"record header cut", cut(good, good.size() - 8), kA},
        {"rdata past the end", longRdata, kA},
        {"address of five bytes", reply("x.example", kA, {{"x.example", kA, 60, {1, 2, 3, 4, 5}}}), kA},
        {"service target cut", srvCut, kSrv},
    };
    for (const auto& c : cases) {
        std::vector<ARecord> a{{"kept", "192.0.2.7", 1}};
        std::vector<ServiceResourceRecord> srv{{1, 1, 1, "kept"}};
        const bool read = c.type == kA ? readAnswer(c.message, a) : readAnswer(c.message, srv);
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(a.size(), 1u) << c.what;
        EXPECT_EQ(srv.size(), 1u) << c.what;
    }
}

}  // namespace
}  // namespace vyn::dns
