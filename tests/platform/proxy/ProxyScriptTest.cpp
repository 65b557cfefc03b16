#include "platform/proxy/ProxyScript.h"

#include <gtest/gtest.h>

#include "platform/proxy/ScopedEnvironment.h"
#include "support/CertificateMaker.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"
#include "vyn/platform/PlatformSettings.h"

namespace vyn::platform::proxy {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRoutingScript = R"JS(
function FindProxyForURL(url, host) {
    if (dnsDomainIs(host, ".corp.example")) return "PROXY proxy.corp.example:3128; DIRECT";
    return "DIRECT";
}
)JS";

class ProxyScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProxyScript::setHelperPath(test::builtProxyScriptHelper());
        ProxyScript::forgetScripts();
    }
    void TearDown() override {
        ProxyScript::setHelperPath("");
        ProxyScript::forgetScripts();
        PlatformSettings::setTrustFile("");
    }

    static std::optional<std::string> run(const std::string& script, const ScriptLimits& limits = {}) {
        return ProxyScript::evaluate(script, "http://www.example/path?q=1", "www.example", limits);
    }
};

TEST_F(ProxyScriptTest, HelperFunctionsAnswerAsScriptsExpect) {
    // Each line is a call and what it must give; the script answers the calls that gave something else.
    const auto answer = run(R"JS(
function FindProxyForURL(url, host) {
    var checks = [
        ['isPlainHostName("intranet")', true], ['isPlainHostName("a.b")', false],
        ['dnsDomainIs("www.corp.example", ".corp.example")', true], ['dnsDomainIs("www.example", ".corp.example")', false],
        ['localHostOrDomainIs("www", "www.corp.example")', true],
        ['localHostOrDomainIs("www.corp.example", "www.corp.example")', true],
        ['localHostOrDomainIs("www.other.example", "www.corp.example")', false],
        ['shExpMatch("a.corp.example", "*.corp.example")', true], ['shExpMatch("abc", "a?c")', true],
        ['shExpMatch("a+c", "a+c")', true], ['shExpMatch("abd", "a?c")', false],
        ['dnsDomainLevels("a.b.c")', 2], ['dnsDomainLevels("a")', 0],
        ['dnsResolve("127.0.0.1")', "127.0.0.1"], ['isResolvable("127.0.0.1")', true],
        ['isInNet("10.1.2.3", "10.0.0.0", "255.0.0.0")', true],
        ['isInNet("200.1.2.3", "200.1.0.0", "255.255.0.0")', true],
        ['isInNet("11.1.2.3", "10.0.0.0", "255.0.0.0")', false],
        ['isInNetEx("10.1.2.3", "10.0.0.0/8")', true], ['isInNetEx("10.1.2.3", "10.0.0.0/16")', false],
        ['isInNetEx("2001:db8::1", "2001:db8::/32")', true], ['isInNetEx("2001:db9::1", "2001:db8::/32")', false],
        ['sortIpAddressList("10.0.0.2;::1;10.0.0.1")', "::1;10.0.0.1;10.0.0.2"],
        ['sortIpAddressList("10.0.0.2;nonsense")', false],
        ['/^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$/.test(myIpAddress())', true],
        ['weekdayRange("SUN", "SAT")', true], ['weekdayRange("MON", "SUN", "GMT")', true],
        ['weekdayRange("XYZ")', false],
        ['dateRange(1, 31)', true], ['dateRange("JAN", "DEC")', true], ['dateRange(1995)', false],
        ['dateRange(1990, 1995)', false], ['dateRange("DEC", "NOV")', true],
        ['timeRange(0, 23)', true], ['timeRange(0, 0, 23, 59)', true],
        ['timeRange(0, 0, 0, 23, 59, 59, "GMT")', true], ['timeRange(24)', false]
    ];
    var wrong = [];
    for (var i = 0; i < checks.length; i++) {
        var got = eval(checks[i][0]);
        if (got !== checks[i][1]) wrong.push(checks[i][0] + ' gave ' + got);
    }
    return wrong.length ? wrong.join('\n') : 'ALL GOOD';
}
)JS");
    EXPECT_EQ(answer, "ALL GOOD");
}

TEST_F(ProxyScriptTest, PrefersTheExtendedEntryPoint) {
    EXPECT_EQ(run("function FindProxyForURL(u, h) { return 'DIRECT'; }\n"
                  "function FindProxyForURLEx(u, h) { return 'PROXY ex:1; ' + h; }"),
              "PROXY ex:1; www.example");
}

TEST_F(ProxyScriptTest, ScriptsThatMisbehaveGiveNoAnswer) {
    const ScriptLimits limits{.deadline = 1500ms, .memoryBytes = std::size_t{8} * 1024 * 1024};
    const std::vector<std::pair<const char*, std::string>> scripts = {
        {"endless", "function FindProxyForURL(u, h) { for (;;) {} }"},
        {"endless at load", "while (true) {}"},
        {"greedy", "function FindProxyForURL(u, h) { var a = []; for (;;) a.push(new Array(1000).join(h)); }"},
        {"malformed", "function FindProxyForURL(u, h) { return 'DIRECT'; "},
        {"throwing", "function FindProxyForURL(u, h) { throw new Error('no'); }"},
        {"without entry point", "var x = 1;"},
        {"answering a number", "function FindProxyForURL(u, h) { return 42; }"},
        {"answering too much", "function FindProxyForURL(u, h) { return new Array(200000).join('x'); }"},
    };
    for (const auto& [name, script] : scripts) {
        EXPECT_EQ(run(script, limits), std::nullopt) << name;
    }
    EXPECT_EQ(run(kRoutingScript), "DIRECT") << "a script after them still runs";
}

TEST_F(ProxyScriptTest, MissingHelperGivesNoAnswer) {
    ProxyScript::setHelperPath("/nonexistent/vynnetutils-proxyscript");
    EXPECT_EQ(run(kRoutingScript), std::nullopt);
}

TEST_F(ProxyScriptTest, ReadsTheProxiesOfAnAnswer) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PROXY a:1; PROXY b:2; DIRECT", "a:1;b:2"},
        {"DIRECT; PROXY a:1", ""},
        {"direct", ""},
        {" proxy a:1 ;;HTTP b:2 ", "a:1;b:2"},
        {"SOCKS s:1080; HTTPS h:443; PROXY p:3128", "p:3128"},
        {"PROXY; PROXY a b; nonsense; PROXY c:3", "c:3"},
        {"", ""},
    };
    for (const auto& [answer, proxies] : cases) {
        EXPECT_EQ(ProxyScript::proxiesOfAnswer(answer), proxies) << answer;
    }
}

TEST_F(ProxyScriptTest, FetchesTheScriptDirectlyAndKeepsIt) {
    test::ScopedEnvironment environment;
    environment.set("http_proxy", "http://127.0.0.1:9");  // a fetch through it would fail
    test::ScriptedHttpServer server;
    server.answer("GET", "/proxy.pac", {.body = kRoutingScript, .contentType = "application/x-ns-proxy-autoconfig"});
    EXPECT_EQ(ProxyScript::findProxyForUrl(server.url("/proxy.pac"), "http://www.corp.example/a"),
              "PROXY proxy.corp.example:3128; DIRECT");
    EXPECT_EQ(ProxyScript::findProxyForUrl(server.url("/proxy.pac"), "http://www.example/a"), "DIRECT");
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests().front().header("User-Agent"), "Tarvo Pellam");
}

TEST_F(ProxyScriptTest, FailedFetchesGiveNoAnswer) {
    test::ScriptedHttpServer server;
    server.answer("GET", "/missing.pac", {.status = 404, .body = kRoutingScript});
    server.answer("GET", "/huge.pac", {.body = std::string(std::size_t{2} * 1024 * 1024, ' ') + kRoutingScript});
    server.answer("GET", "/cut.pac", {.body = kRoutingScript, .cutAfter = 10});
    for (const char* path : {"/missing.pac", "/huge.pac", "/cut.pac"}) {
        EXPECT_EQ(ProxyScript::findProxyForUrl(server.url(path), "http://www.example/"), std::nullopt) << path;
    }
    EXPECT_EQ(ProxyScript::findProxyForUrl("file:///etc/proxy.pac", "http://www.example/"), std::nullopt);
    EXPECT_EQ(ProxyScript::findProxyForUrl(server.url("/proxy.pac"), "not a url at all"), std::nullopt);
}

TEST_F(ProxyScriptTest, VerifiesTheScriptServerAndHidesHttpsPaths) {
    test::CertificateMaker maker;
    const auto root = maker.make(test::CertSpec::root("Script Root"));
    const auto leaf = maker.make(test::CertSpec::server("localhost", root));
    const test::TlsIdentity identity{leaf.pem() + root.pem(), leaf.keyPem()};
    test::ScriptedHttpServer server(identity);
    server.answer("GET", "/proxy.pac", {.body = "function FindProxyForURL(u, h) { return 'PROXY p:1; ' + u; }"});

    EXPECT_EQ(ProxyScript::findProxyForUrl(server.url("/proxy.pac"), "https://www.example/"), std::nullopt)
        << "the server is not trusted yet";

    const test::TempDir directory;
    PlatformSettings::setTrustFile(directory.write("trust.pem", root.pem()).string());
    EXPECT_EQ(ProxyScript::findProxyForUrl(server.url("/proxy.pac"), "https://u:pw@www.example:8443/secret?token=1"),
              "PROXY p:1; https://www.example:8443/");
    EXPECT_EQ(ProxyScript::findProxyForUrl(server.url("/proxy.pac"), "http://www.example/open?q=1"),
              "PROXY p:1; http://www.example/open?q=1");
}

}  // namespace
}  // namespace vyn::platform::proxy
