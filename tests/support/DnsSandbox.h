#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/dnsutils/ResolverConfiguration.h"
#include "vyn/platform/DnsSettings.h"

namespace vyn::test {

/// Points the library's DNS queries at one name server for the scope of a test. The server stands in a resolver
/// configuration file of the test's own, as the system's would, and the hosts file is the test's own too, so that
/// nothing of the machine's is read. The port, which such a file cannot hold, goes into the DNS settings. The
/// previous settings come back at the end of the scope.
class DnsSandbox {
public:
    DnsSandbox(const std::string& address, unsigned short port, const std::string& resolverOptions = "")
        : directory_(makeDirectory()), previous_(dns::getDnsSettings()) {
        writeResolvConf("nameserver " + address + "\n" + resolverOptions);
        writeHosts("");
        dns::setSystemFiles(resolvConf(), hosts());
        dns::setDnsSettings({{}, port});
    }
    ~DnsSandbox() {
        dns::setSystemFiles("", "");
        dns::setDnsSettings(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    DnsSandbox(const DnsSandbox&) = delete;
    DnsSandbox& operator=(const DnsSandbox&) = delete;

    std::string resolvConf() const { return directory_ / "resolv.conf"; }
    std::string hosts() const { return directory_ / "hosts"; }

    /// Replaces the file by rename, as system tools do, so that no query reads it half written.
    void writeResolvConf(const std::string& text) const { replace(resolvConf(), text); }
    void writeHosts(const std::string& text) const { replace(hosts(), text); }

private:
    static std::filesystem::path makeDirectory() {
        std::string base = std::filesystem::temp_directory_path() / "vyn-dns-XXXXXX";
        if (mkdtemp(base.data()) == nullptr) {
            throw std::runtime_error("cannot make a directory for the resolver files");
        }
        return base;
    }

    static void replace(const std::string& path, const std::string& text) {
        const std::string next = path + ".next";
        std::ofstream(next) << text;
        std::filesystem::rename(next, path);
    }

    std::filesystem::path directory_;
    dns::DnsSettings previous_;
};

}  // namespace vyn::test
