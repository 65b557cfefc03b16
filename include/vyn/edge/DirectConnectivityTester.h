#pragma once

#include <string>

#include "vyn/edge/NetworkTester.h"
#include "vyn/edge/TcpEndpoint.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// Whether a TCP connection to one endpoint can be opened now, directly. test blocks for at most about the
/// time-out, name resolution included; with a time-out of zero or less it tries nothing and reports false. Used by one
/// thread at a time.
class VYN_EXPORT DirectConnectivityTester : public NetworkTester {
public:
    DirectConnectivityTester(const TcpEndpoint& endpoint, int timeoutSeconds);

    bool test() override;

private:
    std::string host_;
    unsigned short port_;
    int timeoutSeconds_;
};

}  // namespace vyn::edge
