#pragma once

#include "vyn/framework/Export.h"

namespace vyn::edge {

/// One yes-or-no question about the network. test blocks the caller while it asks and calls nothing back; a tester
/// is used by one thread at a time.
class VYN_EXPORT NetworkTester {
public:
    NetworkTester() = default;
    NetworkTester(const NetworkTester&) = default;
    NetworkTester& operator=(const NetworkTester&) = default;
    virtual ~NetworkTester();

    virtual bool test() = 0;
};

}  // namespace vyn::edge
