#pragma once

#include <string>

#include "vyn/platform/DnsSettings.h"

namespace vyn::dns {

/// What one query reads its configuration from: the host's settings and the system's files.
struct ResolverConfiguration {
    DnsSettings settings;
    /// Name servers, search list and options; empty for the system's own resolver configuration.
    std::string resolvConf;
    std::string hostsFile;
};

/// A copy of the current configuration. Safe on any thread.
ResolverConfiguration currentResolverConfiguration();

/// Reads the resolver configuration and the hosts file from other places than the system's, so that a test sees
/// none of the machine's own; empty texts restore the system's.
void setSystemFiles(const std::string& resolvConf, const std::string& hostsFile);

}  // namespace vyn::dns
