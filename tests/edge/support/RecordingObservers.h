#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "vyn/edge/NetworkSensingEvent.h"
#include "vyn/edge/VisibilityChangeObserver.h"

namespace vyn::edge::test {

/// Internal and edge visibility, as a visibility notification gives them.
using Visibility = std::pair<bool, bool>;

// Keeps internal and edge visibility; the order flag is the reachable-server manager's to decide.
class RecordingVisibilityObserver : public VisibilityChangeObserver {
public:
    void onVisibilityChange(bool internalVisible, bool edgeVisible, bool) override {
        std::lock_guard lock(mutex_);
        seen_.emplace_back(internalVisible, edgeVisible);
    }
    std::vector<Visibility> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<Visibility> seen_;
};

class RecordingSensingObserver : public NetworkSensingObserver {
public:
    void onNetworkSensingEvent(const NetworkSensingEvent& event) override {
        std::lock_guard lock(mutex_);
        seen_.push_back(event);
    }
    std::vector<NetworkSensingEvent> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<NetworkSensingEvent> seen_;
};

}  // namespace vyn::edge::test
