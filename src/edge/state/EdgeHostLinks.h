#pragma once

#include <memory>

#include "vyn/edge/CredentialsManager.h"
#include "vyn/edge/EdgeConfigRequest.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/edge/HalvicServerManager.h"
#include "vyn/edge/LUMOPolicyManager.h"
#include "vyn/framework/GuardedSharedPtr.h"

namespace vyn::edge {

/// The objects the global edge state reaches out to, each replaceable at any time by the host or the controller.
/// Safe on any thread: every read hands out a copy of the pointer, so a caller keeps using the object it read even
/// when it is replaced meanwhile, and no read ever waits for more than the copy.
struct EdgeHostLinks {
    GuardedSharedPtr<EdgeConfigRequest> edgeConfigRequest;
    GuardedSharedPtr<EdgeDetectionController> edgeDetectionController;
    GuardedSharedPtr<CredentialsManager> credentialsManager;
    GuardedSharedPtr<LUMOPolicyManager> lumoPolicyManager;
    GuardedSharedPtr<HalvicServerManager> halvicServerManager;
};

}  // namespace vyn::edge
