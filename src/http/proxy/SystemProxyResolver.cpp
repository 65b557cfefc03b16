#include "vyn/http/SystemProxyResolver.h"

#include "common/policy/DefaultPolicies.h"
#include "platform/logger/Log.h"
#include "vyn/http/HttpProxyConfigurationReader.h"
#include "vyn/http/Proxy.h"
#include "vyn/http/SystemProxyUsagePolicy.h"

namespace vyn::http {
namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

// The reader keeps nothing between calls and is safe on any thread, so every resolver (one a request) shares one
// rather than making its own. Never destroyed: a request may look its proxy up while the process exits.
const std::shared_ptr<HttpProxyConfigurationReader>& sharedReader() {
    static const auto* const reader =
        new std::shared_ptr<HttpProxyConfigurationReader>(std::make_shared<HttpProxyConfigurationReader>());
    return *reader;
}
}  // namespace

SystemProxyResolver::SystemProxyResolver() : common::PolicyDriven(true), proxyConfigurationReader_(sharedReader()) {}

SystemProxyResolver::~SystemProxyResolver() = default;

std::shared_ptr<SystemProxyResolver> SystemProxyResolver::create() {
    auto resolver = std::make_shared<SystemProxyResolver>();
    common::registerNewDefaultPoliciesObserver(resolver);
    return resolver;
}

std::shared_ptr<Proxy> SystemProxyResolver::resolveSystemProxy(const std::string& url) {
    std::shared_ptr<Proxy> proxy = lookUp(url);
    const auto policy = getPolicy(common::Policy::PolicyNature::SYSTEM_PROXY_USAGE);
    if (policy->getNature() == common::Policy::PolicyNature::UNKNOWN) {
        VYN_LOG_WARNING(kLogger) << "System Proxy Usage policy not available.";
        return proxy;
    }
    // The policy acts on this copy only: the remembered answer serves again once the policy allows it.
    std::shared_ptr<Proxy> allowed = proxy;
    const auto usage = std::dynamic_pointer_cast<SystemProxyUsagePolicy>(policy);
    if (!usage || usage->enforce(allowed) != common::Policy::PolicyEnforcingResult::SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "System Proxy Usage Policy enforcement failed and policy is to be ignored.";
        return proxy;
    }
    return allowed;
}

std::shared_ptr<Proxy> SystemProxyResolver::lookUp(const std::string& url) {
    ScopedLock lock(mutex_);
    if (!hasLastLookup_ || url != lastUrl_) {
        hasLastLookup_ = true;
        lastUrl_ = url;
        lastProxy_ = proxyConfigurationReader_ ? proxyConfigurationReader_->getHttpProxyForUrl(url) : nullptr;
    }
    return lastProxy_;
}

void SystemProxyResolver::setHttpProxyConfigurationReader(std::shared_ptr<HttpProxyConfigurationReader> reader) {
    ScopedLock lock(mutex_);
    proxyConfigurationReader_ = std::move(reader);
}

}  // namespace vyn::http
