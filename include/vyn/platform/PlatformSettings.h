#pragma once

#include <string>

#include "vyn/framework/Export.h"
#include "vyn/platform/DnsSettings.h"
#include "vyn/platform/Logger.h"

/// What a host may set about the machine the library runs on. Every setting has a default that works, so a host sets
/// only what it must. Safe on any thread; a change applies to work that starts afterwards.
///
/// Logging: VYN::vynlogger::LogController (level, sink, personal-data masking).
/// Name servers: vyn::dns::setDnsSettings.
namespace vyn::platform {

class VYN_EXPORT PlatformSettings {
public:
    /// Where the library keeps its small encrypted files. Default: $XDG_CONFIG_HOME/vynnetutils, else
    /// $HOME/.config/vynnetutils. It is created, with mode 0700, when first asked for.
    static void setConfigDirectory(const std::string& directory);
    static std::string getConfigDirectory();

    /// The User-Agent text sent with requests. Default: "vynnetutils/<version> (Linux)".
    static void setHttpUserAgent(const std::string& userAgent);
    static std::string getHttpUserAgent();

    /// A PEM file of trusted certificates that replaces the system's store. Empty (the default) for the system's
    /// store, which honours SSL_CERT_FILE and SSL_CERT_DIR. The store is loaded once per process, at the first
    /// certificate verification: set this before that.
    static void setTrustFile(const std::string& path);
    static std::string getTrustFile();
};

}  // namespace vyn::platform
