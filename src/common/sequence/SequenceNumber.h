#pragma once

#include <cstdint>

namespace vyn::common {

/// A process-wide sequence number. Safe on any thread.
class SequenceNumber {
public:
    /// The largest value handed out; the counter stops there and never wraps.
    static constexpr std::uint32_t kMaximum = 0xFFFFFFFE;

    /// 1 for the first call in a process, then one more each call, until kMaximum, which every later call returns
    /// with a warning.
    static std::uint32_t getSequenceNumber();
};

namespace testing {
/// Sets the counter, so that a test can reach the maximum.
void setSequenceCounter(std::uint32_t value);
}  // namespace testing

}  // namespace vyn::common
