#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vyn/platform/ServiceResourceRecord.h"

namespace vyn::dns {

/// Puts SRV records into the order in which their servers are to be tried (RFC 2782): lowest priority first, and
/// within one priority a weighted random order, in which a record's chance to come next is its share of the
/// weights left. Records of weight 0 come late, unless all of their priority weigh 0; then their order stays.
///
/// The sorter works on the caller's vector, which must outlive it. Safe to use on any thread, one sorter each.
class ServiceResourceRecordSorter {
public:
    explicit ServiceResourceRecordSorter(std::vector<ServiceResourceRecord>& records);
    /// The same random choices for the same seed and records.
    ServiceResourceRecordSorter(std::vector<ServiceResourceRecord>& records, std::uint64_t seed);

    void sortRecords();

private:
    std::vector<ServiceResourceRecord>& records_;
    std::optional<std::uint64_t> seed_;
};

}  // namespace vyn::dns
