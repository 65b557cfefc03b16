#include "platform/dnsutils/ServiceResourceRecordSorter.h"

#include <algorithm>
#include <random>

namespace vyn::dns {

namespace {

using Records = std::vector<ServiceResourceRecord>;

std::mt19937_64& threadEngine() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

// RFC 2782's selection: weight-0 records first, then draw a number in [0, sum of weights] and take the first record
// whose running sum reaches it; repeat with what is left.
void orderByWeight(Records::iterator first, Records::iterator last, std::mt19937_64& engine) {
    std::stable_partition(first, last, [](const ServiceResourceRecord& r) { return r.getWeight() == 0; });
    for (; first != last; ++first) {
        std::uint64_t sum = 0;
        for (auto it = first; it != last; ++it) {
            sum += it->getWeight();
        }
        const std::uint64_t draw = std::uniform_int_distribution<std::uint64_t>(0, sum)(engine);
        std::uint64_t running = 0;
        auto chosen = first;
        for (auto it = first; it != last; ++it) {
            running += it->getWeight();
            if (running >= draw) {
                chosen = it;
                break;
            }
        }
        // Rotating keeps the order of the records not yet chosen, so weight-0 records stay in front of the rest.
        std::rotate(first, chosen, chosen + 1);
    }
}

}  // namespace

ServiceResourceRecordSorter::ServiceResourceRecordSorter(Records& records) : records_(records) {}

ServiceResourceRecordSorter::ServiceResourceRecordSorter(Records& records, std::uint64_t seed)
    : records_(records), seed_(seed) {}

void ServiceResourceRecordSorter::sortRecords() {
    std::optional<std::mt19937_64> seeded;
    if (seed_) {
        seeded.emplace(*seed_);
    }
    auto& engine = seeded ? *seeded : threadEngine();

    std::stable_sort(records_.begin(), records_.end(),
                     [](const auto& a, const auto& b) { return a.getPriority() < b.getPriority(); });
    for (auto first = records_.begin(); first != records_.end();) {
        auto last =
            std::find_if(first, records_.end(), [&](const auto& r) { return r.getPriority() != first->getPriority(); });
        orderByWeight(first, last, engine);
        first = last;
    }
}

}  // namespace vyn::dns
