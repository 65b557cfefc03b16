#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vyn/platform/AAAARecord.h"
#include "vyn/platform/ARecord.h"
#include "vyn/platform/ServiceResourceRecord.h"

namespace vyn::dns {

/// Reads the records that answer the question of a DNS reply, following its alias (CNAME) chain, with their
/// time-to-live. Records of other types and of other owners are passed over; SRV records whose target is the root
/// (no service there) are dropped. Answers false, and appends nothing, when the message is malformed.
bool readAnswer(std::span<const std::uint8_t> message, std::vector<ARecord>& records);
bool readAnswer(std::span<const std::uint8_t> message, std::vector<AAAARecord>& records);
bool readAnswer(std::span<const std::uint8_t> message, std::vector<ServiceResourceRecord>& records);

}  // namespace vyn::dns
