#pragma once

#include <memory>
#include <vector>

#include "vyn/edge/NetworkSensingEvent.h"
#include "vyn/edge/VisibilityChangeObserver.h"
#include "vyn/framework/Task.h"

namespace vyn::edge {

/// Carries one network-sensing event to the observers, in order, on the "EdgeNetSense" pool. It holds the observers
/// until it is destroyed. An observer that throws ends this delivery; the pool reports it.
class NetworkSensingEventTask : public Task {
public:
    NetworkSensingEventTask(std::vector<std::shared_ptr<NetworkSensingObserver>> observers, NetworkSensingEvent event);
    void execute() override;

private:
    std::vector<std::shared_ptr<NetworkSensingObserver>> observers_;
    NetworkSensingEvent event_;
};

/// Carries one visibility change to the observers, in order, on the "EdgeVisiChange" pool.
class VisibilityChangedTask : public Task {
public:
    VisibilityChangedTask(std::vector<std::shared_ptr<VisibilityChangeObserver>> observers, bool isInternalVisible,
                          bool isEdgeVisible, bool isEdgeSrvRecordsOrderChanged);
    void execute() override;

private:
    std::vector<std::shared_ptr<VisibilityChangeObserver>> observers_;
    bool isInternalVisible_;
    bool isEdgeVisible_;
    bool isEdgeSrvRecordsOrderChanged_;
};

}  // namespace vyn::edge
