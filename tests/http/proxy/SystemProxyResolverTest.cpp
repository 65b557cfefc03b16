#include "vyn/http/SystemProxyResolver.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/proxy/ProxyScript.h"
#include "platform/proxy/ScopedEnvironment.h"
#include "support/LogCapture.h"
#include "support/ScriptedHttpServer.h"
#include "vyn/http/HttpProxyConfigurationReader.h"
#include "vyn/http/Proxy.h"
#include "vyn/http/SystemProxyUsagePolicy.h"

namespace vyn::http {
namespace {

/// Answers a proxy named after the URL, and counts the look-ups.
class CountingReader : public HttpProxyConfigurationReader {
public:
    std::shared_ptr<Proxy> getHttpProxyForUrl(const std::string& url) const override {
        ++lookUps;
        auto proxy = std::make_shared<Proxy>();
        proxy->setProxyServer("proxy-for-" + url, ProxyType::HTTP);
        return proxy;
    }
    mutable std::atomic<int> lookUps{0};
};

struct ResolverWithReader {
    ResolverWithReader() { resolver.setHttpProxyConfigurationReader(reader); }
    std::shared_ptr<CountingReader> reader = std::make_shared<CountingReader>();
    SystemProxyResolver resolver;
};

TEST(SystemProxyResolverTest, RemembersTheAnswerForTheLastUrlOnly) {
    ResolverWithReader r;
    r.resolver.addPolicy(SystemProxyUsagePolicy::USE_SYSTEM_PROXY_WHEN_REQUESTED_POLICY);
    const auto first = r.resolver.resolveSystemProxy("http://a.example/1");
    EXPECT_EQ(r.resolver.resolveSystemProxy("http://a.example/1"), first);
    EXPECT_EQ(r.reader->lookUps, 1);
    EXPECT_EQ(r.resolver.resolveSystemProxy("http://a.example/2")->getURL(), "proxy-for-http://a.example/2");
    EXPECT_NE(r.resolver.resolveSystemProxy("http://a.example/1"), first);
    EXPECT_EQ(r.reader->lookUps, 3);
}

TEST(SystemProxyResolverTest, NeverUsePolicyDropsTheAnswerButKeepsIt) {
    ResolverWithReader r;
    r.resolver.addPolicy(SystemProxyUsagePolicy::NEVER_USE_SYSTEM_PROXY_POLICY);
    EXPECT_EQ(r.resolver.resolveSystemProxy("http://a.example/"), nullptr);
    EXPECT_EQ(r.reader->lookUps, 1);
    r.resolver.addPolicy(SystemProxyUsagePolicy::USE_SYSTEM_PROXY_WHEN_REQUESTED_POLICY);
    ASSERT_NE(r.resolver.resolveSystemProxy("http://a.example/"), nullptr);
    EXPECT_EQ(r.reader->lookUps, 1);
}

TEST(SystemProxyResolverTest, WithoutAPolicyWarnsAndUsesTheSystemProxy) {
    ResolverWithReader r;
    r.resolver.removePolicy(common::Policy::PolicyNature::SYSTEM_PROXY_USAGE);
    const test::LogCapture log(VYN_LOG_LEVEL_WARNING);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(r.resolver.resolveSystemProxy("http://a.example/"), nullptr);
    }
    int warnings = 0;
    for (const auto& line : log.lines()) {
        warnings += line.message == "System Proxy Usage policy not available." ? 1 : 0;
    }
    EXPECT_EQ(warnings, 2);
}

TEST(SystemProxyResolverTest, SharedResolverLooksUpOnceForItsCallers) {
    ResolverWithReader r;
    std::vector<std::shared_ptr<Proxy>> answers(8);
    std::vector<std::thread> callers;
    for (auto& answer : answers) {
        callers.emplace_back([&r, &answer] { answer = r.resolver.resolveSystemProxy("http://a.example/"); });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(r.reader->lookUps, 1);
    for (const auto& answer : answers) {
        EXPECT_EQ(answer, answers.front());
    }
}

TEST(SystemProxyResolverTest, WithoutAReaderGoesDirectly) {
    SystemProxyResolver resolver;
    resolver.setHttpProxyConfigurationReader(nullptr);
    EXPECT_EQ(resolver.resolveSystemProxy("http://a.example/"), nullptr);
}

class SystemProxyScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::proxy::ProxyScript::setHelperPath(test::builtProxyScriptHelper());
        platform::proxy::ProxyScript::forgetScripts();
        server_.answer("GET", "/route.pac", {.body = R"JS(
            function FindProxyForURL(url, host) {
                if (shExpMatch(host, "*.corp.example")) return "PROXY 127.0.0.1:3128; DIRECT";
                return "DIRECT";
            })JS"});
        server_.answer("GET", "/endless.pac", {.body = "function FindProxyForURL(u, h) { for (;;) {} }"});
    }
    void TearDown() override {
        platform::proxy::ProxyScript::setHelperPath("");
        platform::proxy::ProxyScript::forgetScripts();
    }

    test::ScriptedHttpServer server_;
    test::ScopedEnvironment environment_;
};

TEST_F(SystemProxyScriptTest, ScriptSendsOneHostThroughTheProxyAndAnotherDirectly) {
    environment_.set("auto_proxy", server_.url("/route.pac"));
    environment_.set("http_proxy", "ignored.example:1");  // the script wins
    SystemProxyResolver resolver;
    resolver.addPolicy(SystemProxyUsagePolicy::USE_SYSTEM_PROXY_WHEN_REQUESTED_POLICY);

    const auto proxied = resolver.resolveSystemProxy("http://www.corp.example/a");
    ASSERT_NE(proxied, nullptr);
    EXPECT_EQ(proxied->getURL(), "127.0.0.1:3128");
    EXPECT_EQ(proxied->getType(), ProxyType::HTTP);
    EXPECT_EQ(proxied->getBypassList(), "");

    const auto direct = resolver.resolveSystemProxy("http://www.example/a");
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->getURL(), "");

    resolver.addPolicy(SystemProxyUsagePolicy::NEVER_USE_SYSTEM_PROXY_POLICY);
    EXPECT_EQ(resolver.resolveSystemProxy("http://www.corp.example/b"), nullptr);
}

TEST_F(SystemProxyScriptTest, EndlessScriptGoesDirectly) {
    environment_.set("auto_proxy", server_.url("/endless.pac"));
    const auto proxy = SystemProxyResolver().resolveSystemProxy("http://www.corp.example/");
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->getURL(), "");
}

}  // namespace
}  // namespace vyn::http
