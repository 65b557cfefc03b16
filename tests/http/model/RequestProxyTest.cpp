#include <atomic>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "platform/proxy/ScopedEnvironment.h"
#include "support/LogCapture.h"
#include "vyn/common/DefaultPoliciesStore.h"
#include "vyn/http/Proxy.h"
#include "vyn/http/ProxyAuthenticationHandler.h"
#include "vyn/http/Request.h"
#include "vyn/http/SystemProxyResolver.h"
#include "vyn/http/SystemProxyUsagePolicy.h"

namespace vyn::http {
namespace {

/// Answers every look-up with the proxy it was given, counting the look-ups.
class FixedResolver : public SystemProxyResolver {
public:
    explicit FixedResolver(std::shared_ptr<Proxy> proxy) : proxy_(std::move(proxy)) {}
    std::shared_ptr<Proxy> resolveSystemProxy(const std::string& url) override {
        ++lookUps;
        lastUrl = url;
        return proxy_;
    }
    std::atomic<int> lookUps{0};
    std::string lastUrl;

private:
    std::shared_ptr<Proxy> proxy_;
};

std::shared_ptr<Proxy> proxyAt(const std::string& url) {
    auto proxy = std::make_shared<Proxy>();
    proxy->setProxyServer(url, ProxyType::HTTP);
    return proxy;
}

class RequestProxyTest : public ::testing::Test {
protected:
    void TearDown() override { ProxyAuthenticationHandler::getInstance()->reset(); }
};

TEST_F(RequestProxyTest, ExplicitProxyWinsAndTheSystemIsNotAsked) {
    Request request("https://h/");
    auto resolver = std::make_shared<FixedResolver>(proxyAt("system:3128"));
    request.setSystemProxyResolver(resolver);
    request.useSystemProxy(true);
    auto mine = proxyAt("mine:8080");
    request.setProxy(mine);
    EXPECT_EQ(request.getProxy(), mine);
    EXPECT_EQ(resolver->lookUps, 0);
}

TEST_F(RequestProxyTest, SystemProxyOnlyWhenAskedFor) {
    Request request("https://h/p");
    auto system = proxyAt("system:3128");
    auto resolver = std::make_shared<FixedResolver>(system);
    request.setSystemProxyResolver(resolver);
    EXPECT_EQ(request.getProxy(), nullptr);
    request.useSystemProxy(true);
    EXPECT_EQ(request.getProxy(), system);
    EXPECT_EQ(resolver->lastUrl, "https://h/p");

    // A proxy without a server URL comes back as it is: the caller goes directly.
    auto direct = std::make_shared<Proxy>();
    request.setSystemProxyResolver(std::make_shared<FixedResolver>(direct));
    EXPECT_EQ(request.getProxy(), direct);
}

TEST_F(RequestProxyTest, RememberedCredentialsAreAttached) {
    auto handler = ProxyAuthenticationHandler::getInstance();
    handler->initProxyCredential("proxy.corp:3128", "alice", vyn::SecureString("pw"), "negotiate");
    Request request("https://h/");
    auto proxy = proxyAt("proxy.corp:3128");
    request.setProxy(proxy);
    request.getProxy();
    EXPECT_EQ(proxy->getUsername(), "alice");
    EXPECT_EQ(proxy->getAuthenticationType(), ProxyAuthentication::NEGOTIATE);

    handler->initProxyCredential("proxy.corp:3128", "bob", vyn::SecureString("pw"), "SOMETHING");
    request.getProxy();
    EXPECT_EQ(proxy->getUsername(), "bob");
    EXPECT_EQ(proxy->getAuthenticationType(), ProxyAuthentication::ANY);

    // Another proxy gets nothing.
    auto other = proxyAt("other.corp:3128");
    request.setProxy(other);
    request.getProxy();
    EXPECT_EQ(other->getUsername(), "");
}

// A request builds its own resolver only when it first asks for the system proxy. Whatever the default policies
// went through in between, it must answer as a resolver built with the request does.
TEST_F(RequestProxyTest, OwnResolverAnswersAsOneBuiltWithTheRequest) {
    using common::DefaultPoliciesStore;
    const auto never = SystemProxyUsagePolicy::NEVER_USE_SYSTEM_PROXY_POLICY;
    const auto whenAsked = SystemProxyUsagePolicy::USE_SYSTEM_PROXY_WHEN_REQUESTED_POLICY;
    const auto nature = common::Policy::PolicyNature::SYSTEM_PROXY_USAGE;
    struct Case {
        const char* name;
        std::function<void()> before;  // the defaults' history before the request is made
        std::function<void()> after;   // and between its making and its first question
        bool throughProxy;
    };
    const Case cases[] = {
        {"no policy", [] {}, [] {}, true},
        {"never, set before", [&] { DefaultPoliciesStore::setPolicy(never); }, [] {}, false},
        {"never, set after", [] {}, [&] { DefaultPoliciesStore::setPolicy(never); }, false},
        {"never, then allowed after", [&] { DefaultPoliciesStore::setPolicy(never); },
         [&] { DefaultPoliciesStore::setPolicy(whenAsked); }, true},
        {"never, dropped after", [&] { DefaultPoliciesStore::setPolicy(never); },
         [&] { DefaultPoliciesStore::removePolicy(nature); }, false},
        {"never, dropped before",
         [&] {
             DefaultPoliciesStore::setPolicy(never);
             DefaultPoliciesStore::removePolicy(nature);
         },
         [] {}, true},
        {"never, store reset after, then allowed", [&] { DefaultPoliciesStore::setPolicy(never); },
         [&] {
             DefaultPoliciesStore::reset();
             DefaultPoliciesStore::setPolicy(whenAsked);
         },
         false},
    };
    test::ScopedEnvironment environment;
    environment.set("http_proxy", "http://proxy.test:3128");
    for (const bool debug : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (debug ? ", debug logging" : ""));
            DefaultPoliciesStore::reset();
            std::optional<test::LogCapture> capture;
            if (debug) {
                capture.emplace(VYN_LOG_LEVEL_DEBUG);
            }
            c.before();
            Request request("http://www.example.test/");
            request.useSystemProxy(true);
            const auto builtWithIt = SystemProxyResolver::create();
            c.after();
            const auto expected = builtWithIt->resolveSystemProxy("http://www.example.test/");
            EXPECT_EQ(expected != nullptr, c.throughProxy);
            const auto proxy = request.getProxy();
            ASSERT_EQ(proxy != nullptr, c.throughProxy);
            if (proxy) {
                EXPECT_EQ(proxy->getURL(), expected->getURL());
            }
        }
    }
    DefaultPoliciesStore::reset();
}

TEST_F(RequestProxyTest, ResolverSetToNoneAsksNobody) {
    test::ScopedEnvironment environment;
    environment.set("http_proxy", "http://proxy.test:3128");
    Request request("http://www.example.test/");
    request.useSystemProxy(true);
    request.setSystemProxyResolver(nullptr);
    EXPECT_EQ(request.getProxy(), nullptr);
}

}  // namespace
}  // namespace vyn::http
