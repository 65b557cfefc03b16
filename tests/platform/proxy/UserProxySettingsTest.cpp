#include "platform/proxy/UserProxySettings.h"

#include <gtest/gtest.h>

#include "platform/proxy/ScopedEnvironment.h"

namespace vyn::platform::proxy {
namespace {

struct SettingsCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<std::string> autoConfigUrl;
    std::optional<std::string> proxy;
    std::optional<std::string> bypass;
};

class UserProxySettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(UserProxySettingsTest, TranslatesTheEnvironment) {
    test::ScopedEnvironment environment;
    for (const auto& [name, value] : GetParam().environment) {
        environment.set(name, value);
    }
    const UserProxySettings settings = readUserProxySettings();
    EXPECT_EQ(settings.autoConfigUrl, GetParam().autoConfigUrl);
    EXPECT_EQ(settings.proxy, GetParam().proxy);
    EXPECT_EQ(settings.proxyBypass, GetParam().bypass);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserProxySettingsTest,
    ::testing::Values(
        SettingsCase{"Nothing", {}, std::nullopt, std::nullopt, std::nullopt},
        SettingsCase{"EachSchemeItsEntryAndAllProxyForTheRest",
                     {{"https_proxy", "http://secure.example:3128/"},
                      {"http_proxy", "plain.example:8080"},
                      {"all_proxy", "HTTP://user:pw@any.example:1"}},
                     std::nullopt,
                     "https=secure.example:3128;http=plain.example:8080;user:pw@any.example:1",
                     std::nullopt},
        SettingsCase{"UpperCaseExceptHttpProxy",
                     {{"HTTPS_PROXY", "s.example:1"}, {"HTTP_PROXY", "cgi.example:2"}, {"NO_PROXY", "intra"}},
                     std::nullopt,
                     "https=s.example:1",
                     "intra"},
        SettingsCase{"LowerCaseWins",
                     {{"https_proxy", "lower.example:1"}, {"HTTPS_PROXY", "upper.example:2"}},
                     std::nullopt,
                     "https=lower.example:1",
                     std::nullopt},
        SettingsCase{"OtherProtocolsAndJunkAreLeftOut",
                     {{"all_proxy", "socks5://s.example:1080"}, {"https_proxy", "a.example:1;b.example:2"}},
                     std::nullopt,
                     std::nullopt,
                     std::nullopt},
        SettingsCase{"ScriptBesideAProxy",
                     {{"auto_proxy", "http://wpad.example/proxy.pac"}, {"http_proxy", "p.example:3128"}},
                     "http://wpad.example/proxy.pac",
                     "http=p.example:3128",
                     std::nullopt},
        SettingsCase{"BlankValuesAreUnset",
                     {{"auto_proxy", " "}, {"http_proxy", ""}, {"no_proxy", " "}},
                     std::nullopt,
                     std::nullopt,
                     std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BypassListFromNoProxyTest, WritesNoProxyNamesAsBypassNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"localhost, .corp.example,,10.0.0.0/8", "localhost;corp.example;10.*"},
        {"192.168.1.0/24,192.168.1.7/32,0.0.0.0/0", "192.168.1.*;192.168.1.7;*"},
        // Blocks that do not end on an octet boundary, and IPv6 blocks, cannot be written as names.
        {"172.16.0.0/12,fd00::/8,host.example", "host.example"},
        {"*", "*"},
        {".", "."},
    };
    for (const auto& [noProxy, bypass] : cases) {
        EXPECT_EQ(bypassListFromNoProxy(noProxy), bypass) << noProxy;
    }
}

TEST(MaskUrlPasswordTest, HidesOnlyThePassword) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://user:secret@wpad.example/p.pac", "http://user:*****@wpad.example/p.pac"},
        {"user:secret@proxy.example:3128", "user:*****@proxy.example:3128"},
        {"http://user@wpad.example/p.pac", "http://user@wpad.example/p.pac"},
        {"http://wpad.example/a:b@c", "http://wpad.example/a:b@c"},
        {"http://wpad.example:8080/", "http://wpad.example:8080/"},
    };
    for (const auto& [url, masked] : cases) {
        EXPECT_EQ(maskUrlPassword(url), masked) << url;
    }
}

}  // namespace
}  // namespace vyn::platform::proxy
