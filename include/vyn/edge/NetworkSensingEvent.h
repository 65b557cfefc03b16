#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn::edge {

/// What edge detection found: the visibility of the internal network and of the edge, whether each changed, the
/// resulting mode, and the name of what happened ("VisibilityChanged", "NetworkLost", "AllIpInterfaceDown",
/// "IpInterfaceChanged", "GatherInitialVisibility", "EdgeCapabilityChange", ...).
struct VYN_EXPORT NetworkSensingEvent {
    enum VisibilityMode : std::int32_t {
        OnPrem = 0,
        Edge = 1,
    };

    NetworkSensingEvent(bool internalVisibilityChanged, bool edgeVisibilityChanged, bool internalVisibility,
                        bool edgeVisibility, VisibilityMode visibilityMode, const std::string& eventName);

    bool internalVisibilityChanged;
    bool edgeVisibilityChanged;
    bool internalVisibility;
    /// True in edge-only mode whatever DNS says.
    bool edgeVisibility;
    VisibilityMode visibilityMode;
    std::string eventName;
};

VYN_EXPORT bool operator==(const NetworkSensingEvent& a, const NetworkSensingEvent& b);

/// Event 'VisibilityChanged' Internal network status changed to 'visible' Edge status is still 'not visible'
/// Visibility mode is '0'
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const NetworkSensingEvent& event);

/// Told of every network-sensing event. Called on the edge detection controller's delivery thread ("EdgeNetSense"),
/// one event at a time, with no controller lock held, so it may call back into the controller.
class VYN_EXPORT NetworkSensingObserver {
public:
    NetworkSensingObserver() = default;
    NetworkSensingObserver(const NetworkSensingObserver&) = default;
    NetworkSensingObserver& operator=(const NetworkSensingObserver&) = default;
    virtual ~NetworkSensingObserver();

    virtual void onNetworkSensingEvent(const NetworkSensingEvent& event) = 0;
};

}  // namespace vyn::edge
