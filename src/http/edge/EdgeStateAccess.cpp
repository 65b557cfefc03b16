#include "http/edge/EdgeStateAccess.h"

#include <atomic>
#include <stdexcept>

namespace vyn::http {
namespace {

/// What answers before the edge area has installed itself: no edge state exists to ask.
class MissingEdgeState final : public EdgeStateAccess {
public:
    bool isInternalConnectivityAvailable() override { fail(); }
    bool isEdgeConnectivityAvailable() override { fail(); }
    std::string findIPbyHost(const std::string&) override { fail(); }
    bool hasRecordedAddress() override { fail(); }

private:
    [[noreturn]] static void fail() { throw std::logic_error("The edge state is not available in this process"); }
};

EdgeStateAccess& missingEdgeState() {
    static auto* missing = new MissingEdgeState;
    return *missing;
}

std::atomic<EdgeStateAccess*>& installed() {
    static std::atomic<EdgeStateAccess*> access{nullptr};
    return access;
}

}  // namespace

EdgeStateAccess& EdgeStateAccess::get() {
    EdgeStateAccess* access = installed().load(std::memory_order_acquire);
    return access != nullptr ? *access : missingEdgeState();
}

EdgeStateAccess* EdgeStateAccess::install(EdgeStateAccess* access) {
    return installed().exchange(access, std::memory_order_acq_rel);
}

}  // namespace vyn::http
