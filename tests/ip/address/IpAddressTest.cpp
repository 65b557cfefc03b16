/*
 * Checks which texts count as IP addresses and how the address objects built from them behave. One
 * classification table drives both the IpUtils predicates and the factories, so the two cannot
 * drift apart. Text that a factory does not accept gives an empty object, which the later tests
 * rely on for bytes, equality and printing. The remaining tests cover the byte form: its order,
 * its survival through copy, move and assignment, and its use from several threads.
 */
#include "vyn/ip/IpAddress.h"

#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/logger/Log.h"
#include "support/LogCapture.h"
#include "vyn/ip/IpUtils.h"
#include "vyn/ip/Ipv4Address.h"
#include "vyn/ip/Ipv6Address.h"

namespace vyn::ip {
namespace {

// None stands for text that is neither family, which includes addresses with a port, brackets or
// surrounding spaces.
enum class Family { None, V4, V6 };

struct ClassificationCase {
    const char* text;
    Family family;
};

// Standard numeric forms only: a resolver would also take "12345" or "10.1" as IPv4.
constexpr ClassificationCase kClassification[] = {
    {"10.0.0.1", Family::V4},
    {"192.0.2.1", Family::V4},
    {"255.255.255.255", Family::V4},
    {"::1", Family::V6},
    {"0::1", Family::V6},
    {"2001:db8::1", Family::V6},
    {"2001:DB8:0:0:0:0:0:1", Family::V6},
    {"::ffff:192.0.2.1", Family::V6},
    {"", Family::None},
    {"h1.d1", Family::None},
    {"[::1]", Family::None},
    {"10.0.0.1:80", Family::None},
    {"[::1]:443", Family::None},
    {"http://10.0.0.1", Family::None},
    {"12345", Family::None},
    {"10.1", Family::None},
    {"1.2.3.256", Family::None},
    {" 10.0.0.1", Family::None},
    {"10.0.0.1 ", Family::None},
    {"2001:db8::1::2", Family::None},
};

// The three predicates must agree: a text belongs to one family at most, and isIpAddress is true
// exactly when one of the other two is.
TEST(IpUtils, ClassifiesStandardNumericFormsOnly) {
    for (const auto& c : kClassification) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IpUtils::isIpv4Address(c.text), c.family == Family::V4);
        EXPECT_EQ(IpUtils::isIpv6Address(c.text), c.family == Family::V6);
        EXPECT_EQ(IpUtils::isIpAddress(c.text), c.family != Family::None);
    }
}

TEST(IpAddress, FactoriesKeepTheTextOfTheirOwnFamilyOnly) {
    for (const auto& c : kClassification) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        // The text is kept as written and not normalised: "2001:DB8:0:0:0:0:0:1" comes back with
        // its capitals and zeros.
        EXPECT_EQ(IpAddress::createIpAddress(text).getAddress(), c.family == Family::None ? "" : text);
        EXPECT_EQ(Ipv4Address::createIpv4Address(text).getAddress(), c.family == Family::V4 ? text : "");
        EXPECT_EQ(Ipv6Address::createIpv6Address(text).getAddress(), c.family == Family::V6 ? text : "");
    }
    const auto v4 = Ipv4Address::createIpv4Address("10.0.0.1");
    EXPECT_TRUE(v4.isIpv4Address());
    EXPECT_FALSE(v4.isIpv6Address());
    EXPECT_TRUE(IpAddress::createIpAddress("h1.d1").isEmpty());
    EXPECT_FALSE(IpAddress().isIpv4Address());
}

TEST(IpAddress, BytesAreInNetworkOrder) {
    using Bytes = std::vector<unsigned char>;
    EXPECT_EQ(IpAddress::createIpAddress("192.0.2.1").getBytes(), (Bytes{192, 0, 2, 1}));
    // "::1" is fifteen zero bytes followed by a 1, since the most significant byte comes first.
    Bytes loopback(16, 0);
    loopback[15] = 1;
    EXPECT_EQ(IpAddress::createIpAddress("::1").getBytes(), loopback);
    EXPECT_EQ(IpAddress::createIpAddress("2001:db8::ff01").getBytes(),
              (Bytes{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0x01}));
    // An empty address has no bytes at all, rather than four or sixteen zeros that could pass for
    // a real address.
    EXPECT_TRUE(IpAddress().getBytes().empty());
    EXPECT_TRUE(IpAddress::createIpAddress("h1.d1").getBytes().empty());
}

TEST(IpAddress, CachedBytesTravelWithCopiesAndMoves) {
    const auto original = Ipv4Address::createIpv4Address("10.0.0.1");
    const auto bytes = original.getBytes();
    // A second call must return the same bytes as the first.
    EXPECT_EQ(original.getBytes(), bytes);

    IpAddress copy = original;
    EXPECT_EQ(copy.getBytes(), bytes);
    IpAddress moved = std::move(copy);
    EXPECT_EQ(moved.getAddress(), "10.0.0.1");
    EXPECT_EQ(moved.getBytes(), bytes);

    IpAddress assigned = IpAddress::createIpAddress("::1");
    assigned = original;
    EXPECT_EQ(assigned.getBytes(), bytes);
    // This object has just returned the four bytes of 10.0.0.1. After the assignment it must
    // answer with the sixteen of "::1" and not with the earlier ones.
    assigned = IpAddress::createIpAddress("::1");
    EXPECT_EQ(assigned.getBytes().size(), 16u);
}

TEST(IpAddress, BytesMayBeFilledFromSeveralThreadsAtOnce) {
    // getBytes is not called before the threads start, so their first calls may overlap on the
    // same const object.
    const auto address = Ipv6Address::createIpv6Address("2001:db8::1");
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 100; ++j) {
                EXPECT_EQ(address.getBytes().size(), 16u);
            }
        });
    }
    // The threads hold the address by reference, so they have to finish before it goes out of
    // scope.
    for (auto& thread : threads) {
        thread.join();
    }
}

// "::1" and "0::1" are the same address but different texts, so they compare unequal; case counts
// too. The static type does not matter, and a text of the wrong family equals a
// default-constructed address because both are empty.
TEST(IpAddress, EqualityComparesTheTexts) {
    EXPECT_NE(IpAddress::createIpAddress("::1"), IpAddress::createIpAddress("0::1"));
    EXPECT_NE(IpAddress::createIpAddress("2001:db8::a"), IpAddress::createIpAddress("2001:db8::A"));
    EXPECT_EQ(IpAddress::createIpAddress("10.0.0.1"), Ipv4Address::createIpv4Address("10.0.0.1"));
    EXPECT_EQ(IpAddress(), Ipv6Address::createIpv6Address("10.0.0.1"));
}

TEST(IpAddress, PrintsEmptyOrTheFilteredText) {
    std::ostringstream empty;
    // The brackets make the factory refuse the text, so this prints an empty address.
    empty << IpAddress::createIpAddress("[::1]");
    EXPECT_EQ(empty.str(), "(empty)");

    std::ostringstream full;
    full << IpAddress::createIpAddress("10.0.0.1");
    // A real address goes to the stream through the log filter, so code that needs the plain text
    // has to use getAddress instead.
    EXPECT_EQ(full.str(), log::pii("10.0.0.1"));
}

}  // namespace
}  // namespace vyn::ip
