/*
 * Chooses the server name for SNI by comparing a host with one stored edge domain. setEdgeDomain
 * replaces the value under a mutex, and both queries work on a copy taken under the same mutex.
 * Until a domain that is not empty has been set, the queries answer with an empty name and false.
 */
#include "http/tls/SNIUtil.h"

#include "framework/util/Ascii.h"
#include "platform/logger/Log.h"
#include "vyn/framework/Mutex.h"

namespace vyn::netutils {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

struct EdgeDomain {
    Mutex mutex;
    std::string value VYN_GUARDED_BY(mutex);
};

EdgeDomain& edgeDomain() {
    static auto* domain = new EdgeDomain;
    return *domain;
}

// Returns a copy, so that the lock is released before names are compared or logged.
std::string storedEdgeDomain() {
    auto& domain = edgeDomain();
    ScopedLock lock(domain.mutex);
    return domain.value;
}

/// The last two labels of a dotted name, or the whole name when it has at most one dot.
std::string_view tail(std::string_view name) {
    // For "a.b.example.com" the last dot is at 11 and the one before it at 3, which gives
    // "example.com".
    const auto last = name.rfind('.');
    if (last == std::string_view::npos) {
        return name;
    }
    // A leading dot is its own predecessor, so ".e1" ends in "e1".
    const auto beforeLast = last == 0 ? last : name.rfind('.', last - 1);
    return beforeLast == std::string_view::npos ? name : name.substr(beforeLast + 1);
}

bool namesAreKnown(const std::string& host, const std::string& domain) {
    if (host.empty() || domain.empty()) {
        VYN_LOG_WARNING(kLogger) << "SRV record domain[" << log::pii(host) << "] "
                                 << " or Edge domain[" << log::pii(domain) << "] is empty ";
        return false;
    }
    return true;
}

}  // namespace

void SNIUtil::setEdgeDomain(const std::string& edgeDomainText) {
    VYN_LOG_DEBUG(kLogger) << "edge domain: " << log::pii(edgeDomainText);
    auto& domain = edgeDomain();
    ScopedLock lock(domain.mutex);
    domain.value = edgeDomainText;
}

std::string SNIUtil::getServerNameForSNI(const std::string& host) {
    const std::string domain = storedEdgeDomain();
    if (!namesAreKnown(host, domain)) {
        return {};
    }
    if (ascii::iequals(tail(host), tail(domain))) {
        return host;
    }
    // A host without a dot, or one that starts with a dot, gives an empty label and is turned down
    // below.
    const std::string label = host.substr(0, host.find('.') == std::string::npos ? 0 : host.find('.'));
    if (label.empty()) {
        VYN_LOG_WARNING(kLogger) << "host for srv record domain was empty";
        return {};
    }
    // The whole stored domain is appended, not its last two labels: "n1.other.net" with
    // "edge.example.com" gives "n1.edge.example.com".
    return label + "." + domain;
}

bool SNIUtil::isMatchedWithEdgeDomain(const std::string& host) {
    const std::string domain = storedEdgeDomain();
    return namesAreKnown(host, domain) && ascii::iequals(tail(host), tail(domain));
}

}  // namespace vyn::netutils
