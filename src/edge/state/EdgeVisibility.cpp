#include "edge/state/EdgeVisibility.h"

#include <algorithm>

#include "platform/logger/Log.h"
#include "vyn/edge/EdgeServiceRecordData.h"
#include "vyn/platform/Diagnostics.h"

namespace vyn::edge {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

void addDiagnosticsRecord(const char* label, bool visible) {
    VYNDiagnostics::DiagnosticsWrapper::AddRecord(VYNDiagnostics::RECORD_INFO, VYNDiagnostics::SECTION_EDGE, label,
                                                  visible ? "Visible" : "Not Visible", 0, "", "");
}

}  // namespace

void EdgeVisibility::setPolicyDriver(std::weak_ptr<common::PolicyDriven> policyDriver) {
    ScopedLock lock(visibilityMutex_);
    edgeVisibility_.setPolicyDriver(std::move(policyDriver));
}

void EdgeVisibility::updateIfNotReceived(EdgeDetectionController& controller,
                                         const std::function<void()>& beforeAsking) {
    ScopedLock lock(visibilityMutex_);
    if (!visibilityInfoReceived_) {
        beforeAsking();
        updateVisibilityInfo(controller);
    }
}

void EdgeVisibility::updateVisibilityInfo(EdgeDetectionController& controller) {
    ScopedLock lock(visibilityMutex_);
    VYN_LOG_DEBUG(kLogger) << "Acquired scoped lock (visibilityMutex_)";
    const bool edgeVisible = controller.isEdgeAvailable();
    store(controller, controller.isOnPremServerAvailable(), edgeVisible);
}

void EdgeVisibility::updateVisibilityInfo(EdgeDetectionController& controller, bool internalVisible, bool edgeVisible) {
    ScopedLock lock(visibilityMutex_);
    VYN_LOG_DEBUG(kLogger) << "Acquired scoped lock (visibilityMutex_)";
    store(controller, internalVisible, edgeVisible);
}

void EdgeVisibility::store(EdgeDetectionController& controller, bool internalVisible, bool edgeVisible) {
    edgeVisibility_.setVisible(edgeVisible);
    internalVisibility_ = internalVisible;
    const bool effectiveEdge = edgeVisibility_.isVisible();
    VYN_LOG_INFO(kLogger) << "*-----* GlobalEdgeState: Visibility Info came from EdgeDetectionController. Internal "
                             "Visibility: "
                          << internalVisibility_ << ", Edge Visibility: " << effectiveEdge;
    addDiagnosticsRecord("Internal Visibility", internalVisibility_);
    addDiagnosticsRecord("Edge Visibility", effectiveEdge);
    updateEdgeServiceRecords(controller);
    visibilityInfoReceived_ = true;
}

void EdgeVisibility::updateEdgeServiceRecords(EdgeDetectionController& controller) {
    const auto records = controller.getEdgeServiceRecordData();
    ScopedLock lock(visibilityMutex_);
    edgeServers_.clear();
    for (const auto& record : records) {
        edgeServers_.push_back(record.server);
    }
}

void EdgeVisibility::clear() {
    ScopedLock lock(visibilityMutex_);
    VYN_LOG_DEBUG(kLogger) << "Acquired scoped lock (visibilityMutex_)";
    visibilityInfoReceived_ = false;
    internalVisibility_ = false;
    edgeVisibility_.setVisible(false);
    edgeServers_.clear();
}

void EdgeVisibility::setInitialVisibilityInfo() {
    ScopedLock lock(visibilityMutex_);
    if (!visibilityInfoReceived_) {
        edgeVisibility_.setVisible(false);
        internalVisibility_ = false;
        visibilityInfoReceived_ = true;
    }
}

bool EdgeVisibility::isInfoReceived() const {
    ScopedLock lock(visibilityMutex_);
    return visibilityInfoReceived_;
}

bool EdgeVisibility::isEdgeVisible() const {
    ScopedLock lock(visibilityMutex_);
    return edgeVisibility_.isVisible();
}

bool EdgeVisibility::isInternalVisible() const {
    ScopedLock lock(visibilityMutex_);
    return internalVisibility_;
}

std::vector<std::string> EdgeVisibility::edgeServers() const {
    ScopedLock lock(visibilityMutex_);
    return edgeServers_;
}

bool EdgeVisibility::isEdgeServer(const std::string& host) const {
    ScopedLock lock(visibilityMutex_);
    return std::find(edgeServers_.begin(), edgeServers_.end(), host) != edgeServers_.end();
}

}  // namespace vyn::edge
