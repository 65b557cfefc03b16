#pragma once

#include <string>

namespace vyn::http {

/// The four questions the HTTP layer asks of the process-wide edge state.
///
/// The edge area installs its implementation when the library loads; the HTTP layer never reaches up for it. Before
/// the edge state is published, a call waits up to a second for `init` to begin and, while a first `init` builds,
/// until it has finished; it then throws std::logic_error when there is still no state, as does every call before an
/// implementation is installed. Once the state is published a call waits for nothing. Safe on any thread.
class EdgeStateAccess {
public:
    virtual ~EdgeStateAccess() = default;

    /// Whether edge detection last found the enterprise network reachable directly.
    virtual bool isInternalConnectivityAvailable() = 0;
    /// Whether the edge can be used, after the edge-capability policy.
    virtual bool isEdgeConnectivityAvailable() = 0;
    /// The address that edge detection recorded for exactly this host name; empty when none is.
    virtual std::string findIPbyHost(const std::string& host) = 0;
    /// Whether edge detection recorded an address for any host at all.
    virtual bool hasRecordedAddress() = 0;

    /// The implementation in use.
    static EdgeStateAccess& get();
    /// Puts `access` in use and answers the one it replaces; null restores the one that throws. The object must
    /// outlive its use.
    static EdgeStateAccess* install(EdgeStateAccess* access);
};

}  // namespace vyn::http
