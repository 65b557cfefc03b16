#pragma once

#include <ostream>

#include "vyn/framework/Export.h"

namespace vyn::edge {

/// A point in local wall-clock time: microseconds since 1970-01-01 00:00 in the machine's time zone, with the
/// offset in force when the value was taken. Values therefore jump when the clock or the offset changes.
/// Users compare and subtract through valueInMicroseconds. Safe on any thread.
class VYN_EXPORT Timestamp {
public:
    /// Now.
    Timestamp();

    /// The value 0, for "never happened".
    static Timestamp never();

    long long valueInMicroseconds() const { return microseconds_; }

private:
    explicit Timestamp(long long microseconds) : microseconds_(microseconds) {}

    long long microseconds_;
};

/// Seconds with six decimals: the decimal value with "." before its last six characters once it has more than
/// six ("1.000000", "123456", "-.123456").
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const Timestamp& timestamp);

}  // namespace vyn::edge
