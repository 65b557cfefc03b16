#pragma once

#include <string>

#include "vyn/framework/Export.h"

namespace vyn::http {

/// Where the outcome of finished requests goes as named network hints and edge-infrastructure events.
///
/// Called on the engines' transfer threads once a request has finished; an implementation queues the event and
/// returns at once, since the listener is told only afterwards.
// Made only inside std::shared_ptr, which deletes through the implementation, so the destructor stays protected.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor)
class VYN_EXPORT HttpNetworkEventReporter {
public:
    virtual void hintNetworkInterfaceMightHaveDropped(const std::string& label) = 0;
    virtual void hintNetworkStackNotReady(const std::string& label) = 0;
    virtual void hintNetworkIsInUse(const std::string& label) = 0;
    /// `server` is the host of the URL that the event is about.
    virtual void edgeInfrastructureEvent(const std::string& label, const std::string& server) = 0;

protected:
    HttpNetworkEventReporter() = default;
    virtual ~HttpNetworkEventReporter();
};

}  // namespace vyn::http
