#pragma once

#include "vyn/framework/Export.h"

namespace vyn::edge {

/// Told by the edge detection controller whenever the visibility of the internal network or of the edge
/// changes. Called on the controller's delivery thread ("EdgeVisiChange"), one notification at a time, with no
/// controller lock held, so it may call back into the controller; an observer that blocks holds back the later
/// notifications. The controller holds registered observers until they unregister.
class VYN_EXPORT VisibilityChangeObserver {
public:
    VisibilityChangeObserver() = default;
    VisibilityChangeObserver(const VisibilityChangeObserver&) = default;
    VisibilityChangeObserver& operator=(const VisibilityChangeObserver&) = default;
    virtual ~VisibilityChangeObserver();

    /// `srvOrderChanged`: the edge SRV records no longer start with the server that last answered.
    virtual void onVisibilityChange(bool internalVisible, bool edgeVisible, bool srvOrderChanged) = 0;
};

}  // namespace vyn::edge
