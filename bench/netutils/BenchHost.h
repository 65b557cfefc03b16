#pragma once

// The process that the netutils benchmarks share, set up as a host sets itself up: the library trusts both the
// nginx of scripts/bench and the loopback enterprise's root (the trust store is read once a process, so one file holds
// both), asks the enterprise's name server, keeps its files in a folder of its own, and has called GlobalInit.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

#include "support/LoopbackEnterprise.h"
#include "support/TempDir.h"
#include "vyn/netutils/GlobalInit.h"
#include "vyn/platform/DnsSettings.h"
#include "vyn/platform/PlatformSettings.h"

namespace vyn::bench {

struct BenchHost {
    /// Set up on the first call, with `nginxCaFile` as the nginx issuer. `ready` is false when GlobalInit failed.
    static BenchHost& get(const std::string& nginxCaFile) {
        static auto* const host = new BenchHost(nginxCaFile);
        return *host;
    }

    test::LoopbackEnterprise enterprise;
    test::TempDir directory{"vyn-bench"};
    bool ready = false;

private:
    explicit BenchHost(const std::string& nginxCaFile) {
        std::ifstream nginxCa(nginxCaFile);
        std::ostringstream trusted;
        trusted << nginxCa.rdbuf() << enterprise.rootPem();
        platform::PlatformSettings::setTrustFile(directory.write("trust.pem", trusted.str()).string());
        platform::PlatformSettings::setConfigDirectory((directory.path() / "config").string());
        dns::setDnsSettings({{enterprise.nameServerAddress()}, enterprise.nameServerPort()});
        ready = netutils::GlobalInit() == 0;
    }
};

}  // namespace vyn::bench
