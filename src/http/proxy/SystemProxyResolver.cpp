#include "vyn/http/SystemProxyResolver.h"

#include <cstdint>

#include "common/policy/DefaultPolicies.h"
#include "platform/logger/Log.h"
#include "vyn/framework/PlainMutex.h"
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

SystemProxyResolver::SystemProxyResolver(Like /*tag*/, const SystemProxyResolver& model)
    : common::PolicyDriven(model, true), proxyConfigurationReader_(sharedReader()) {}

SystemProxyResolver::~SystemProxyResolver() = default;

std::shared_ptr<SystemProxyResolver> SystemProxyResolver::create() {
    auto resolver = std::make_shared<SystemProxyResolver>();
    common::registerNewDefaultPoliciesObserver(resolver);
    return resolver;
}

std::shared_ptr<SystemProxyResolver> SystemProxyResolver::createLike(const SystemProxyResolver& model) {
    std::shared_ptr<SystemProxyResolver> resolver(new SystemProxyResolver(Like{}, model));
    common::registerNewDefaultPoliciesObserver(resolver);
    return resolver;
}

// The model follows the defaults as every resolver does, so that it holds what the store holds plus what the store
// dropped since it was built. Only a drop makes it differ from a resolver built later; a new model is built then, and
// the old one stays with the requests made before.
std::shared_ptr<SystemProxyResolver> SystemProxyResolver::requestModel() {
    struct Model {
        PlainMutex lock;
        std::shared_ptr<SystemProxyResolver> resolver VYN_GUARDED_BY(lock);
        std::uint64_t dropCount VYN_GUARDED_BY(lock) = 0;
    };
    // Never destroyed, like the reader.
    static auto* const model = new Model;
    const std::uint64_t dropCount = common::defaultPoliciesDropCount();
    PlainLock lock(model->lock);
    if (!model->resolver || model->dropCount != dropCount) {
        model->resolver = create();
        model->dropCount = dropCount;
    }
    return model->resolver;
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
