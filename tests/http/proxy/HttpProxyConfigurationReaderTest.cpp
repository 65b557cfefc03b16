#include "vyn/http/HttpProxyConfigurationReader.h"

#include <gtest/gtest.h>

#include "http/proxy/HttpProxyConfigurationReaderImpl.h"
#include "platform/proxy/ScopedEnvironment.h"
#include "support/LogCapture.h"
#include "vyn/http/Proxy.h"

namespace vyn::http {
namespace {

using platform::proxy::UserProxySettings;

struct ListCase {
    const char* name;
    UserProxySettings settings;
    std::string url;
    std::optional<std::string> proxy;  // nothing: no Proxy at all
    std::string bypass;
};

class ProxyFromSettingsTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ProxyFromSettingsTest, ChoosesTheEntryForTheScheme) {
    const auto proxy = proxyFromSettings(GetParam().settings, GetParam().url);
    if (!GetParam().proxy) {
        EXPECT_EQ(proxy, nullptr);
        return;
    }
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->getURL(), *GetParam().proxy);
    EXPECT_EQ(proxy->getType(), ProxyType::HTTP);
    EXPECT_EQ(proxy->getBypassList(), GetParam().bypass);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyFromSettingsTest,
    ::testing::Values(
        ListCase{"NothingSet", {}, "http://a.example/", std::nullopt, ""},
        ListCase{"EntryOfTheScheme",
                 {.proxy = "https=s.example:1;http=p.example:2;any.example:3", .proxyBypass = "intra;corp.example"},
                 "https://a.example/",
                 "s.example:1",
                 "intra;corp.example"},
        ListCase{"BareEntryServesTheRest",
                 {.proxy = "https=s.example:1;any.example:3"},
                 "ftp://a.example/",
                 "any.example:3",
                 ""},
        ListCase{"NoEntryForTheScheme",
                 {.proxy = "https=s.example:1", .proxyBypass = "intra"},
                 "http://a.example/",
                 "",
                 "intra"},
        ListCase{
            "NoSchemeCountsAsHttp", {.proxy = "https=s.example:1;http=p.example:2"}, "a.example/x", "p.example:2", ""},
        ListCase{"UnreachableScriptWinsOverTheProxy",
                 {.autoConfigUrl = "http://127.0.0.1:9/proxy.pac", .proxy = "p.example:2", .proxyBypass = "intra"},
                 "http://a.example/",
                 "",
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpProxyConfigurationReaderTest, ReadsTheEnvironment) {
    test::ScopedEnvironment environment;
    environment.set("https_proxy", "http://user:secret@s.example:3128");
    environment.set("no_proxy", "localhost,.corp.example");
    const test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
    const auto proxy = HttpProxyConfigurationReader().getHttpProxyForUrl("https://a.example/");
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->getURL(), "user:secret@s.example:3128");
    EXPECT_EQ(proxy->getBypassList(), "localhost;corp.example");
    EXPECT_TRUE(
        log.contains("User Proxy Config: fAutoDetect: FALSE (not supported), proxy: "
                     "'https=user:*****@s.example:3128', proxyBypass: 'localhost;corp.example', "
                     "autoConfigUrl: <NotSet>"))
        << log.text();
    EXPECT_FALSE(log.contains("secret")) << log.text();
}

}  // namespace
}  // namespace vyn::http
