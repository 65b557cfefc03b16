#include "vyn/edge/CredentialsManager.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/edge/HalvicServerManager.h"
#include "vyn/edge/LUMOPolicyManager.h"
#include "vyn/edge/VisibilityChangeObserver.h"

namespace vyn::edge {

// Defined here, so that each interface's type information lives once, in the library.
CredentialsManager::~CredentialsManager() = default;
EdgeDetectionController::~EdgeDetectionController() = default;
HalvicServerManager::~HalvicServerManager() = default;
LUMOPolicyManager::~LUMOPolicyManager() = default;
VisibilityChangeObserver::~VisibilityChangeObserver() = default;

}  // namespace vyn::edge
