// Transfers that ask for the system proxy, with a proxy auto-configuration script in the user's settings.
#include <gtest/gtest.h>

#include "http/curl/Transfer.h"
#include "platform/proxy/ProxyScript.h"
#include "platform/proxy/ScopedEnvironment.h"
#include "support/ScriptedHttpServer.h"
#include "support/ScriptedProxy.h"
#include "vyn/http/Request.h"
#include "vyn/http/SystemProxyResolver.h"
#include "vyn/http/SystemProxyUsagePolicy.h"

namespace vyn::http {
namespace {

class SystemProxyTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::proxy::ProxyScript::setHelperPath(test::builtProxyScriptHelper());
        platform::proxy::ProxyScript::forgetScripts();
        target_.answer("GET", "/", {.body = "ok"});
        scripts_.answer("GET", "/route.pac",
                        {.body = "function FindProxyForURL(url, host) {\n"
                                 "    return host == 'localhost' ? 'PROXY 127.0.0.1:" +
                                 std::to_string(proxy_.port()) + "; DIRECT' : 'DIRECT';\n}"});
        scripts_.answer("GET", "/endless.pac", {.body = "function FindProxyForURL(u, h) { for (;;) {} }"});
        // Were libcurl to read the environment itself, the direct transfers would reach the proxy.
        environment_.set("http_proxy", proxy_.url());
        environment_.set("auto_proxy", scripts_.url("/route.pac"));
    }
    void TearDown() override {
        platform::proxy::ProxyScript::setHelperPath("");
        platform::proxy::ProxyScript::forgetScripts();
    }

    /// Runs a GET of `host` on the target that asks for the system proxy; answers whether it went through the proxy.
    bool throughProxy(const std::string& host, std::shared_ptr<SystemProxyResolver> resolver = nullptr) {
        auto request = std::make_shared<Request>(target_.url(host, "/"));
        request->useSystemProxy(true);
        if (resolver) {
            request->setSystemProxyResolver(std::move(resolver));
        }
        const auto before = proxy_.requests().size();
        const auto outcome = test::Transfer().perform(request);
        EXPECT_EQ(outcome.code, CURLE_OK) << host;
        EXPECT_EQ(outcome.data->response.throughProxy, proxy_.requests().size() > before) << host;
        return proxy_.requests().size() > before;
    }

    test::ScriptedHttpServer target_;
    test::ScriptedHttpServer scripts_;
    test::ScriptedProxy proxy_;
    test::ScopedEnvironment environment_;
};

TEST_F(SystemProxyTransferTest, ScriptSendsOneHostThroughTheProxyAndAnotherDirectly) {
    EXPECT_TRUE(throughProxy("localhost"));
    EXPECT_FALSE(throughProxy("127.0.0.1"));
}

TEST_F(SystemProxyTransferTest, NeverUsePolicyGoesDirectly) {
    auto resolver = SystemProxyResolver::create();
    resolver->addPolicy(SystemProxyUsagePolicy::NEVER_USE_SYSTEM_PROXY_POLICY);
    EXPECT_FALSE(throughProxy("localhost", resolver));
}

TEST_F(SystemProxyTransferTest, EndlessScriptGoesDirectly) {
    environment_.set("auto_proxy", scripts_.url("/endless.pac"));
    EXPECT_FALSE(throughProxy("localhost"));
}

}  // namespace
}  // namespace vyn::http
