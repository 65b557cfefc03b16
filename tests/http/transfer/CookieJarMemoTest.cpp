/*
 * Checks when a memo of the cookie lines given to one transfer, and of the jar read after it, can
 * stand in for reading the jar again after the next transfer. Each round runs in a fixed order:
 * beginTransfer, a noteLine for each line given, then either unchangedJar to ask for the old jar
 * or remember to store a new one. holdsAlready is asked between those steps and answers for the
 * next line in sequence, so it depends on what has been noted so far. Time is passed in as an
 * argument, which lets the tests move expiry without a clock.
 */
#include "http/transfer/CookieJarMemo.h"

#include <functional>

#include <gtest/gtest.h>

namespace vyn::http {
namespace {

using common::Cookie;

// Both expiry times and the "now" arguments are built from this value, so kNow + 60 is a cookie
// with a minute left and kNow + 61 is the second after it ended.
constexpr std::int64_t kNow = 1'800'000'000;

// Builds a tab-separated line in the Netscape cookie format, where expiry 0 marks a session
// cookie. For example line("keep", "2", kNow + 60) ends in 1800000060, keep and 2.
Cookie line(const std::string& name, const std::string& value, std::int64_t expiry = 0) {
    return Cookie("h\tFALSE\t/\tFALSE\t" + std::to_string(expiry) + "\t" + name + "\t" + value);
}

// One transfer on the handle: begin, give the lines, and (when read) what the jar held after it.
void transfer(CookieJarMemo& memo, const std::vector<Cookie>& lines, const std::vector<Cookie>& jar, bool received) {
    memo.beginTransfer();
    for (const auto& cookie : lines) {
        // The flag tells whether libcurl took the line; the refusal cases below call noteLine
        // themselves to pass false.
        memo.noteLine(cookie, true);
    }
    memo.remember(jar, received);
}

TEST(CookieJarMemo, GivesTheJarOnlyWhenNothingCanHaveChangedIt) {
    const Cookie session = line("sid", "1");
    const Cookie lasting = line("keep", "2", kNow + 60);
    // The jar holds one cookie more than the lines given, so a reused jar must be the remembered
    // one and not a list rebuilt from the lines.
    const std::vector<Cookie> jar{session, lasting, line("other", "3")};
    const struct {
        const char* what;
        std::function<void(CookieJarMemo&)> before;  // after a first transfer that read `jar` and received nothing
        std::vector<Cookie> lines;
        bool received;
        std::int64_t now;
        bool reused;
    } cases[] = {
        {"the same lines, nothing received", nullptr, {session, lasting}, false, kNow, true},
        {"equal lines from another parse",
         nullptr,
         {line("sid", "1"), line("keep", "2", kNow + 60)},
         false,
         kNow,
         true},
        {"a cookie received now", nullptr, {session, lasting}, true, kNow, false},
        {"one line fewer", nullptr, {session}, false, kNow, false},
        {"the lines in another order", nullptr, {lasting, session}, false, kNow, false},
        {"a changed value", nullptr, {session, line("keep", "9", kNow + 60)}, false, kNow, false},
        {"a cookie of the jar expired", nullptr, {session, lasting}, false, kNow + 61, false},
        {"a line already expired", nullptr, {session, lasting, line("old", "4", kNow - 1)}, false, kNow, false},
        {"a cookie received by the transfer before",
         [&](CookieJarMemo& memo) {
             // This second transfer gives the same lines and remembers the same jar, but with
             // received set. That alone must make the following transfer read the jar again.
             transfer(memo, {session, lasting}, jar, true);
         },
         {session, lasting},
         false,
         kNow,
         false},
        {"the transfer before never read",
         [&](CookieJarMemo& memo) {
             // Leaves out remember, so the jar stored by the first transfer no longer describes
             // the handle and must not be returned.
             memo.beginTransfer();
             memo.noteLine(session, true);
             memo.noteLine(lasting, true);
         },
         {session, lasting},
         false,
         kNow,
         false},
        {"a line that libcurl refused before",
         [&](CookieJarMemo& memo) {
             memo.beginTransfer();
             memo.noteLine(session, false);
             memo.noteLine(lasting, true);
             memo.remember(jar, false);
         },
         {session, lasting},
         false,
         kNow,
         false},
    };
    for (const auto& c : cases) {
        CookieJarMemo memo;
        transfer(memo, {session, lasting}, jar, false);
        if (c.before) {
            c.before(memo);
        }
        // The transfer under test stops short of remember, because unchangedJar has to be asked
        // once the lines are noted and before a new jar is stored.
        memo.beginTransfer();
        for (const auto& cookie : c.lines) {
            memo.noteLine(cookie, true);
        }
        const auto* unchanged = memo.unchangedJar(c.received, c.now);
        EXPECT_EQ(unchanged != nullptr, c.reused) << c.what;
        if (unchanged) {
            EXPECT_EQ(*unchanged, jar) << c.what;
        }
    }
}

TEST(CookieJarMemo, LeavesOutOnlyTheLinesThatTheJarHoldsAlready) {
    const Cookie session = line("sid", "1");
    const Cookie lasting = line("keep", "2", kNow + 60);
    const Cookie third = line("third", "3");
    CookieJarMemo memo;
    memo.beginTransfer();
    EXPECT_FALSE(memo.holdsAlready(session, kNow)) << "a first transfer";
    // Starts over with its own beginTransfer; the transfer opened above was left without any line
    // noted.
    transfer(memo, {session, lasting, third}, {session, lasting, third}, false);

    memo.beginTransfer();
    EXPECT_TRUE(memo.holdsAlready(session, kNow));
    // No line is noted yet, so the place being compared is the first, which belongs to sid. Once
    // sid is noted, the same question about keep gives true.
    EXPECT_FALSE(memo.holdsAlready(lasting, kNow)) << "out of its place";
    memo.noteLine(session, true);
    EXPECT_TRUE(memo.holdsAlready(lasting, kNow));
    EXPECT_FALSE(memo.holdsAlready(lasting, kNow + 61)) << "expired";
    // Takes the second place with value 9 where 2 was remembered. The third line is equal to the
    // old one and in its place, yet it must be given again.
    memo.noteLine(line("keep", "9", kNow + 60), true);
    EXPECT_FALSE(memo.holdsAlready(third, kNow)) << "after a line that changed the jar";

    // Two lines of one name: the second may replace the first, so neither can be left out.
    memo.beginTransfer();
    memo.noteLine(session, true);
    // The name differs from sid only in letter case, and the jar remembered next holds just this
    // second cookie, as if it had replaced the first.
    memo.noteLine(line("SID", "2"), true);
    memo.remember({line("SID", "2")}, false);
    memo.beginTransfer();
    EXPECT_FALSE(memo.holdsAlready(session, kNow));
}

TEST(CookieJarMemo, AFirstTransferAndALineRefusedNowReadTheJar) {
    CookieJarMemo memo;
    memo.beginTransfer();
    EXPECT_EQ(memo.unchangedJar(false, kNow), nullptr);

    transfer(memo, {line("sid", "1")}, {line("sid", "1")}, false);
    memo.beginTransfer();
    // The line equals the remembered one, but it is refused in the current transfer, so the jar
    // cannot be assumed to match.
    memo.noteLine(line("sid", "1"), false);
    EXPECT_EQ(memo.unchangedJar(false, kNow), nullptr);
}

}  // namespace
}  // namespace vyn::http
