#pragma once

#include "vyn/framework/Export.h"

namespace vyn::edge {

/// One yes-or-no question about the network. Blocks the caller while it asks.
class VYN_EXPORT NetworkTester {
public:
    NetworkTester() = default;
    NetworkTester(const NetworkTester&) = default;
    NetworkTester& operator=(const NetworkTester&) = default;
    virtual ~NetworkTester();

    virtual bool test() = 0;
};

}  // namespace vyn::edge
