#include "vyn/platform/DnsSettings.h"

#include <algorithm>

#include <arpa/inet.h>

#include "platform/dnsutils/ResolverConfiguration.h"
#include "vyn/framework/Mutex.h"

namespace vyn::dns {

namespace {

constexpr const char* kSystemHostsFile = "/etc/hosts";

struct ConfigurationSlot {
    Mutex mutex;
    ResolverConfiguration configuration VYN_GUARDED_BY(mutex){{}, {}, kSystemHostsFile};
};

ConfigurationSlot& slot() {
    static auto* instance = new ConfigurationSlot;
    return *instance;
}

bool isIpAddress(const std::string& text) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, text.c_str(), bytes) == 1 || inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

}  // namespace

bool setDnsSettings(const DnsSettings& settings) {
    if (!std::all_of(settings.nameServers.begin(), settings.nameServers.end(), isIpAddress)) {
        return false;
    }
    auto& s = slot();
    ScopedLock lock(s.mutex);
    s.configuration.settings = settings;
    return true;
}

DnsSettings getDnsSettings() {
    auto& s = slot();
    ScopedLock lock(s.mutex);
    return s.configuration.settings;
}

ResolverConfiguration currentResolverConfiguration() {
    auto& s = slot();
    ScopedLock lock(s.mutex);
    return s.configuration;
}

void setSystemFiles(const std::string& resolvConf, const std::string& hostsFile) {
    auto& s = slot();
    ScopedLock lock(s.mutex);
    s.configuration.resolvConf = resolvConf;
    s.configuration.hostsFile = hostsFile.empty() ? kSystemHostsFile : hostsFile;
}

}  // namespace vyn::dns
