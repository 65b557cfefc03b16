#pragma once

#include <atomic>
#include <memory>

#include "vyn/framework/Export.h"

namespace vyn::netutils {

/// Remembers that the host application is being killed, so that no new request starts. The host calls
/// onApplicationKilled; the HTTP clients ask isApplicationKilled before they run a request. Nothing clears the flag.
/// Safe on any thread.
class VYN_EXPORT ApplicationEventHandler {
public:
    /// The process-wide instance, built on first use and kept for the life of the process.
    static std::shared_ptr<ApplicationEventHandler> getInstance();

    ApplicationEventHandler() = default;
    virtual ~ApplicationEventHandler() = default;
    ApplicationEventHandler(const ApplicationEventHandler&) = delete;
    ApplicationEventHandler& operator=(const ApplicationEventHandler&) = delete;

    virtual void onApplicationKilled();
    virtual bool isApplicationKilled();

private:
    std::atomic<bool> applicationKilled{false};
};

}  // namespace vyn::netutils
