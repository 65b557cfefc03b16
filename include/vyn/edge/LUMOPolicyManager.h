#pragma once

#include "vyn/framework/Export.h"

namespace vyn::edge {

/// The host's remote-access policy: whether requests may go through the edge at all. Implemented by the host;
/// asked on the threads that prepare requests, and must answer at once.
class VYN_EXPORT LUMOPolicyManager {
public:
    LUMOPolicyManager() = default;
    LUMOPolicyManager(const LUMOPolicyManager&) = default;
    LUMOPolicyManager& operator=(const LUMOPolicyManager&) = default;
    virtual ~LUMOPolicyManager();

    virtual bool isLUMOAllowed() = 0;
};

}  // namespace vyn::edge
