#pragma once

#include <string>

namespace vyn::edge {

/// The printed form of a Timestamp's value: the decimal number, with "." before its last six characters once
/// it has more than six.
std::string timestampText(long long microseconds);

}  // namespace vyn::edge
