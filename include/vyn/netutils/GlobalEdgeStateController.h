#pragma once

#include <memory>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn::edge {
class GlobalEdgeState;
}

namespace vyn::netutils {

/// Starts, updates and stops the process-wide edge machinery (edge detection with its state machines, the global
/// edge state, the infrastructure-event controller), and hands the one global edge state to whoever needs it.
///
/// init, reset and resetForTesting are serialised among themselves; they may block for seconds (the first init
/// waits up to 5 s for the first DNS answer, a reset for a running fetch and the start-up thread). Once the state is
/// published, getGlobalEdgeState and isInitialized answer at once, also while those run. Safe on any thread.
class VYN_EXPORT GlobalEdgeStateController {
public:
    GlobalEdgeStateController() = delete;

    /// The first call builds and starts the edge machinery and returns once edge detection has its first DNS answer,
    /// or after 2 s (`shortDnsWait`, and then internal and edge count as not visible) or 5 s. Later calls only hand
    /// on the domains, which also makes a state put on hold by reset active again. `edgeOnlyMode` counts the edge
    /// as visible.
    static void init(const std::string& internalDomains, const std::string& externalDomains, bool shortDnsWait,
                     bool edgeOnlyMode);

    /// The global edge state. Before the first init it waits up to 1 s for init to begin, and then until it has
    /// finished; still without a state it logs, flushes the log and throws std::logic_error.
    static std::shared_ptr<edge::GlobalEdgeState> getGlobalEdgeState();

    /// True from the end of the first init; reset leaves it true, resetForTesting clears it.
    static bool isInitialized();

    /// Whether the host's IP addresses changed since edge detection last looked; true before init.
    static bool isIpAddressChanged();

    /// Puts the edge machinery on hold: both state machines idle, detection stopped, the edge state and the
    /// infrastructure-event controller on hold. Everything stays built; a later init takes it up again.
    static void reset();

    /// Tears the edge machinery down; the next init builds it anew.
    static void resetForTesting();

    /// Empties the cached edge configuration, cookie and server files. Needs no init.
    static void clearCache();
};

}  // namespace vyn::netutils
