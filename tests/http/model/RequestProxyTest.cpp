#include <atomic>

#include <gtest/gtest.h>

#include "vyn/http/Proxy.h"
#include "vyn/http/ProxyAuthenticationHandler.h"
#include "vyn/http/Request.h"
#include "vyn/http/SystemProxyResolver.h"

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

}  // namespace
}  // namespace vyn::http
