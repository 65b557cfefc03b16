/*
 * Drives the shared counter at both ends of its range: the first numbers after a reset, drawn by
 * several threads at once, and the last number, where it stops instead of wrapping. Each test sets
 * the counter first, so neither depends on numbers used up elsewhere.
 */
#include "common/sequence/SequenceNumber.h"

#include <algorithm>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::common {
namespace {

TEST(SequenceNumber, CountsFromOneWithoutDuplicatesAcrossThreads) {
    testing::setSequenceCounter(0);
    EXPECT_EQ(SequenceNumber::getSequenceNumber(), 1u);
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::vector<std::uint32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kEach; ++i) {
                // Each thread appends only to its own inner vector and the outer one keeps its
                // size, so no lock is needed here.
                seen[t].push_back(SequenceNumber::getSequenceNumber());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::vector<std::uint32_t> all;
    for (const auto& values : seen) {
        all.insert(all.end(), values.begin(), values.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The number 1 was drawn before the threads started, so the 2000 sorted values must run
        // from 2 to 2001. A duplicate or a gap breaks the match with i + 2.
        ASSERT_EQ(all[i], i + 2);
    }
}

TEST(SequenceNumber, StopsAtTheMaximumAndWarns) {
    testing::setSequenceCounter(SequenceNumber::kMaximum - 1);
    test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    EXPECT_EQ(SequenceNumber::getSequenceNumber(), 0xFFFFFFFEu);
    EXPECT_TRUE(capture.lines().empty());
    // Reaching the maximum is still silent; each further call repeats it and logs one warning,
    // hence two lines below.
    EXPECT_EQ(SequenceNumber::getSequenceNumber(), 0xFFFFFFFEu);
    EXPECT_EQ(SequenceNumber::getSequenceNumber(), 0xFFFFFFFEu);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "The counter has reached it's maximum limit. Returning maximum value.");
    EXPECT_EQ(lines[0].logger, "vyn.common");
}

}  // namespace
}  // namespace vyn::common
