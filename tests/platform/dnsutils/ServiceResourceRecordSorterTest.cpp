/*
 * Checks the order that ServiceResourceRecordSorter gives to service records: by priority first,
 * then by a weighted draw among equals. The helper sorted() runs the sorter on a copy with a fixed
 * seed and returns the targets, so that a random order becomes repeatable and can be compared or
 * counted over many seeds.
 */
#include "platform/dnsutils/ServiceResourceRecordSorter.h"

#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vyn::dns {
namespace {

std::vector<std::string> targets(const std::vector<ServiceResourceRecord>& records) {
    std::vector<std::string> result;
    for (const auto& record : records) {
        result.push_back(record.getTarget());
    }
    return result;
}

// The sorter rearranges the vector it was given, so the records are taken by value and the
// caller's list stays as it was for the next seed.
std::vector<std::string> sorted(std::vector<ServiceResourceRecord> records, std::uint64_t seed) {
    ServiceResourceRecordSorter(records, seed).sortRecords();
    return targets(records);
}

TEST(ServiceResourceRecordSorter, LowerPriorityAlwaysFirst) {
    const std::vector<ServiceResourceRecord> records{
        {20, 100, 1, "p20"}, {10, 0, 1, "p10-light"}, {30, 1, 1, "p30"}, {10, 50, 1, "p10-heavy"}};
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        auto order = sorted(records, seed);
        // The two records of priority 10 may come in either order. The weight of 100 on p20 must
        // not lift it above them.
        EXPECT_THAT(std::vector(order.begin(), order.begin() + 2),
                    ::testing::UnorderedElementsAre("p10-light", "p10-heavy"));
        EXPECT_EQ(order[2], "p20");
        EXPECT_EQ(order[3], "p30");
    }
}

TEST(ServiceResourceRecordSorter, SameSeedSameOrder) {
    std::vector<ServiceResourceRecord> records;
    for (unsigned i = 0; i < 8; ++i) {
        records.emplace_back(1, i + 1, 1, "t" + std::to_string(i));
    }
    EXPECT_EQ(sorted(records, 7), sorted(records, 7));
    bool anyDiffers = false;
    // A single other seed could give the same order by chance, so up to twelve are tried.
    for (std::uint64_t seed = 8; seed < 20 && !anyDiffers; ++seed) {
        anyDiffers = sorted(records, seed) != sorted(records, 7);
    }
    EXPECT_TRUE(anyDiffers);
}

// Over many seeds a record leads as often as its share of the weights, and weight 0 only when the draw is 0.
TEST(ServiceResourceRecordSorter, WeightsGiveTheChanceToLead) {
    const std::vector<ServiceResourceRecord> records{{1, 0, 1, "w0"}, {1, 1, 1, "w1"}, {1, 3, 1, "w3"}};
    std::map<std::string, int> leads;
    constexpr int kRuns = 4000;
    for (std::uint64_t seed = 0; seed < kRuns; ++seed) {
        ++leads[sorted(records, seed).front()];
    }
    // The weights add up to 4, so a draw has five values: 0 picks w0, 1 picks w1, and 2, 3 and 4
    // pick w3.
    EXPECT_NEAR(leads["w3"] / double(kRuns), 3.0 / 5, 0.03);
    EXPECT_NEAR(leads["w1"] / double(kRuns), 1.0 / 5, 0.03);
    EXPECT_NEAR(leads["w0"] / double(kRuns), 1.0 / 5, 0.03);  // a draw of 0 of 0..4
}

TEST(ServiceResourceRecordSorter, AllWeightsZeroKeepTheirOrder) {
    const std::vector<ServiceResourceRecord> records{{1, 0, 1, "a"}, {1, 0, 1, "b"}, {1, 0, 1, "c"}};
    // With a sum of 0 the draw can only be 0, which takes the first record left each time.
    EXPECT_THAT(sorted(records, 3), ::testing::ElementsAre("a", "b", "c"));
}

TEST(ServiceResourceRecordSorter, UnseededSorterStillOrdersByPriority) {
    std::vector<ServiceResourceRecord> records{{2, 1, 1, "second"}, {1, 1, 1, "first"}};
    ServiceResourceRecordSorter(records).sortRecords();
    EXPECT_THAT(targets(records), ::testing::ElementsAre("first", "second"));
}

}  // namespace
}  // namespace vyn::dns
