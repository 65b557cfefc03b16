#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "vyn/edge/NetworkSensingEvent.h"
#include "vyn/edge/VisibilityChangeObserver.h"

namespace vyn::edge::test {

/// What an observer was told, in order, from whichever threads told it.
template <typename Seen>
class Recording {
public:
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

protected:
    void record(Seen seen) {
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(seen));
    }

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

/// Internal and edge visibility, as a visibility notification gives them.
using Visibility = std::pair<bool, bool>;

// Keeps internal and edge visibility; the order flag is the reachable-server manager's to decide.
class RecordingVisibilityObserver : public VisibilityChangeObserver, public Recording<Visibility> {
public:
    void onVisibilityChange(bool internalVisible, bool edgeVisible, bool) override {
        record({internalVisible, edgeVisible});
    }
};

class RecordingSensingObserver : public NetworkSensingObserver, public Recording<NetworkSensingEvent> {
public:
    void onNetworkSensingEvent(const NetworkSensingEvent& event) override { record(event); }
};

}  // namespace vyn::edge::test
