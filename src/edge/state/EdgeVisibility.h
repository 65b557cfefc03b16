#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/edge/PolicyDrivenEdgeVisibility.h"
#include "vyn/framework/Mutex.h"

namespace vyn::common {
class PolicyDriven;
}

namespace vyn::edge {

/// What the global edge state last learnt of internal and edge visibility, and the servers of the current edge
/// SRV records. Safe on any thread. The detection controller is asked with the lock held: a first question may
/// wait for the controller's first gathering of DNS records.
class EdgeVisibility {
public:
    /// The edge-capability policy of `policyDriver` decides the effective edge visibility.
    void setPolicyDriver(std::weak_ptr<common::PolicyDriven> policyDriver);

    /// Asks the controller, unless visibility was received since the last forget(). `beforeAsking` runs first,
    /// with the lock held: the owner registers with the controller there.
    void updateIfNotReceived(EdgeDetectionController& controller, const std::function<void()>& beforeAsking);
    /// Asks the controller.
    void updateVisibilityInfo(EdgeDetectionController& controller);
    /// Takes the visibility the controller reported in a change.
    void updateVisibilityInfo(EdgeDetectionController& controller, bool internalVisible, bool edgeVisible);
    /// Takes the servers of the controller's current edge SRV records, duplicates kept; asks with no lock held.
    void updateEdgeServiceRecords(EdgeDetectionController& controller);
    /// Forgets everything: nothing is visible, no server is known, and the next question asks the controller.
    void clear();
    /// Takes both as not visible, unless the controller has reported already.
    void setInitialVisibilityInfo();

    bool isInfoReceived() const;
    bool isEdgeVisible() const;
    bool isInternalVisible() const;
    std::vector<std::string> edgeServers() const;
    /// `host` is among edgeServers(), byte for byte; asked at every read of the configuration, so without a copy.
    bool isEdgeServer(const std::string& host) const;

private:
    void store(EdgeDetectionController& controller, bool internalVisible, bool edgeVisible)
        VYN_REQUIRES(visibilityMutex_);

    mutable Mutex visibilityMutex_;
    bool visibilityInfoReceived_ VYN_GUARDED_BY(visibilityMutex_) = false;
    PolicyDrivenEdgeVisibility edgeVisibility_ VYN_GUARDED_BY(visibilityMutex_){false};
    bool internalVisibility_ VYN_GUARDED_BY(visibilityMutex_) = false;
    std::vector<std::string> edgeServers_ VYN_GUARDED_BY(visibilityMutex_);
};

}  // namespace vyn::edge
