#pragma once

#include <atomic>
#include <map>
#include <string>

#include "http/edge/EdgeStateAccess.h"

namespace vyn::http::test {

/// An edge state whose answers a test sets, installed for the fixture's lifetime; counts how often it was asked.
class FakeEdgeState : public EdgeStateAccess {
public:
    FakeEdgeState() : previous_(EdgeStateAccess::install(this)) {}
    ~FakeEdgeState() override { EdgeStateAccess::install(previous_); }
    FakeEdgeState(const FakeEdgeState&) = delete;
    FakeEdgeState& operator=(const FakeEdgeState&) = delete;

    bool isInternalConnectivityAvailable() override {
        ++reads;
        return internal;
    }
    bool isEdgeConnectivityAvailable() override {
        ++reads;
        return edge;
    }
    std::string findIPbyHost(const std::string& host) override {
        ++reads;
        const auto found = addresses.find(host);
        return found == addresses.end() ? "" : found->second;
    }
    bool hasRecordedAddress() override {
        ++reads;
        return !addresses.empty();
    }

    std::atomic<bool> internal{false};
    std::atomic<bool> edge{false};
    std::map<std::string, std::string> addresses;
    std::atomic<int> reads{0};

private:
    EdgeStateAccess* previous_;
};

}  // namespace vyn::http::test
