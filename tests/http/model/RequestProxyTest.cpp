#include <gtest/gtest.h>

#include "vyn/http/Proxy.h"
#include "vyn/http/ProxyAuthenticationHandler.h"
#include "vyn/http/Request.h"

namespace vyn::http {
namespace {

std::shared_ptr<Proxy> proxyAt(const std::string& url) {
    auto proxy = std::make_shared<Proxy>();
    proxy->setProxyServer(url, ProxyType::HTTP);
    return proxy;
}

class RequestProxyTest : public ::testing::Test {
protected:
    void TearDown() override { ProxyAuthenticationHandler::getInstance()->reset(); }
};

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
