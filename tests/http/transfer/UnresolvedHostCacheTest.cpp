/*
 * Checks a cache that remembers hosts whose look-up failed, so that a dead host is not looked up
 * again for a while. hostCanBeResolved takes the host from a URL, answers from a fresh failure if
 * there is one and otherwise asks the resolver, storing only failures. A mocked resolver counts
 * the look-ups and a test clock ages the entries, so both sides of the time-out can be checked
 * without waiting.
 */
#include "http/transfer/UnresolvedHostCache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/clock/TestClock.h"
#include "vyn/dns/DnsHostResolver.h"

namespace vyn::http {
namespace {

using ::testing::_;
using ::testing::Return;
using namespace std::chrono_literals;

class MockResolver : public dns::DnsHostResolver {
public:
    MOCK_METHOD(bool, isResolvable, (const std::string&), (override));
};

class UnresolvedHostCacheTest : public ::testing::Test {
protected:
    // Declared before cache_, so it is in place when the cache is built and outlives it.
    TestClock clock_;
    std::shared_ptr<MockResolver> resolver_ = std::make_shared<MockResolver>();
    UnresolvedHostCache cache_{resolver_};
};

TEST_F(UnresolvedHostCacheTest, LiteralsAndFileUrlsNeedNoLookUp) {
    EXPECT_CALL(*resolver_, isResolvable(_)).Times(0);
    test::LogCapture capture;
    EXPECT_TRUE(cache_.hostCanBeResolved("file:///tmp/x"));
    EXPECT_TRUE(cache_.hostCanBeResolved("https://10.1.2.3/"));
    EXPECT_TRUE(cache_.hostCanBeResolved("https://[2001:db8::1]:8443/"));
    // The scheme of a file URL is recognised in lower case only. In upper case the URL is treated
    // like any other, no host is found in it, and the answer is false.
    EXPECT_FALSE(cache_.hostCanBeResolved("FILE:///tmp/x"));
    EXPECT_TRUE(
        capture.contains("Unable to extract the host from URL 'FILE:///tmp/x'. Method hostCanBeResolved failed"))
        << capture.text();
    EXPECT_FALSE(cache_.hostCanBeResolved("https://"));
    // URLs without a host fail without leaving an entry.
    EXPECT_TRUE(cache_.isEmpty());
}

TEST_F(UnresolvedHostCacheTest, FailuresAreTrustedForTheTimeOut) {
    // Three questions follow but only two look-ups: the second question is answered from the
    // cache.
    EXPECT_CALL(*resolver_, isResolvable("dead.example")).Times(2).WillRepeatedly(Return(false));
    EXPECT_FALSE(cache_.hostCanBeResolved("https://dead.example/a"));
    EXPECT_FALSE(cache_.isEmpty());
    clock_.advance(119s);
    EXPECT_FALSE(cache_.hostCanBeResolved("https://dead.example/b"));  // from the cache, no look-up
    // Brings the age to exactly 120 seconds, the time-out in force. An entry of that age has
    // already expired, hence "0 seconds ago" in the log.
    clock_.advance(1s);
    test::LogCapture capture;
    EXPECT_FALSE(cache_.hostCanBeResolved("https://dead.example/c"));  // expired: asked again, and failed again
    EXPECT_TRUE(capture.contains("Previous unresolved result for [dead.example] expired 0 seconds ago"))
        << capture.text();
}

TEST_F(UnresolvedHostCacheTest, ResolvingHostsAreNeverStored) {
    // Two look-ups for two questions: a success is not remembered, so a host that goes down is
    // noticed at the next call.
    EXPECT_CALL(*resolver_, isResolvable("live.example")).Times(2).WillRepeatedly(Return(true));
    EXPECT_TRUE(cache_.hostCanBeResolved("https://live.example/"));
    EXPECT_TRUE(cache_.hostCanBeResolved("https://live.example/"));
    EXPECT_TRUE(cache_.isEmpty());
}

TEST_F(UnresolvedHostCacheTest, HostIsTheOneLibcurlContacts) {
    EXPECT_CALL(*resolver_, isResolvable("b.example")).WillOnce(Return(false));
    // The part before the @ is user information, so a.example:x is a name and password and the
    // host is b.example.
    EXPECT_FALSE(cache_.hostCanBeResolved("https://a.example:x@b.example/"));
    EXPECT_TRUE(cache_.isRecentlyUnresolved("b.example"));
    EXPECT_FALSE(cache_.isRecentlyUnresolved("a.example"));
    EXPECT_FALSE(cache_.isRecentlyUnresolved("B.example"));  // names are kept as written
}

TEST_F(UnresolvedHostCacheTest, TimeOutChangesApplyToOldEntries) {
    EXPECT_CALL(*resolver_, isResolvable(_)).WillRepeatedly(Return(false));
    cache_.hostCanBeResolved("https://dead.example/");
    clock_.advance(11s);
    test::LogCapture capture;
    // Zero is refused and the former time-out stays, so the entry, 11 seconds old, is still valid.
    cache_.setTimeoutInSec(0);
    EXPECT_TRUE(capture.contains("cannot set timeout to zero"));
    EXPECT_TRUE(cache_.isRecentlyUnresolved("dead.example"));
    cache_.setTimeoutInSec(10);
    // Age is compared with the time-out at the moment of the question: 11 seconds is past the new
    // limit of 10. Asking also removes the expired entry, which leaves the cache empty.
    EXPECT_FALSE(cache_.isRecentlyUnresolved("dead.example"));
    EXPECT_TRUE(cache_.isEmpty());
}

TEST_F(UnresolvedHostCacheTest, ClockSetBackExpiresAndClearForgets) {
    EXPECT_CALL(*resolver_, isResolvable(_)).WillRepeatedly(Return(false));
    cache_.hostCanBeResolved("https://one.example/");
    cache_.hostCanBeResolved("https://two.example/");
    // The entries now seem to be stored 5 seconds in the future. They count as expired, since
    // otherwise they would outlast their time-out by the size of the jump.
    clock_.moveWall(-5s);
    EXPECT_FALSE(cache_.isRecentlyUnresolved("one.example"));
    // Only the host asked about was removed; two.example is still stored until clear.
    EXPECT_FALSE(cache_.isEmpty());
    cache_.clear();
    EXPECT_TRUE(cache_.isEmpty());
    EXPECT_FALSE(cache_.isRecentlyUnresolved(""));
}

}  // namespace
}  // namespace vyn::http
