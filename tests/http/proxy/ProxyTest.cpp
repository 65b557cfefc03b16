#include "vyn/http/Proxy.h"

#include <thread>

#include <gtest/gtest.h>

#include "vyn/platform/Logger.h"

namespace vyn::http {
namespace {

TEST(Proxy, SerializeNeverShowsCredentials) {
    Proxy proxy;
    EXPECT_EQ(proxy.serialize(), "[proxy]\n\t[bypass list]: \n");
    EXPECT_EQ(proxy.getType(), ProxyType::HTTP);
    EXPECT_EQ(proxy.getAuthenticationType(), ProxyAuthentication::ANY);

    proxy.setAuthentication("alice", vyn::SecureString("secret"), ProxyAuthentication::NTLM);
    EXPECT_EQ(proxy.serialize(), "[proxy]\nUsername: *****\nPassword: *****\n\t[bypass list]: \n");
    EXPECT_EQ(proxy.getUsername(), "alice");
    EXPECT_EQ(proxy.getAuthenticationType(), ProxyAuthentication::NTLM);

    proxy.setProxyServer("http://bob:hunter2@proxy.corp:3128", ProxyType::SOCKS5);
    proxy.setBypassList("<local>");
    const std::string text = proxy.serialize();
    EXPECT_TRUE(text.starts_with("[proxy]\nServer: ")) << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(proxy.getURL(), "http://bob:hunter2@proxy.corp:3128");
    EXPECT_EQ(proxy.getType(), ProxyType::SOCKS5);
    EXPECT_EQ(proxy.getBypassList(), "<local>");

    auto& logs = VYN::vynlogger::LogController::GetInstance();
    logs.setPersonalDataMasking(false);
    const std::string unmasked = proxy.serialize();
    logs.setPersonalDataMasking(true);
    EXPECT_NE(unmasked.find("Server: http://bob:*****@proxy.corp:3128\n"), std::string::npos) << unmasked;
}

TEST(Proxy, CredentialsMayBeWrittenWhileTransfersRead) {
    auto proxy = std::make_shared<Proxy>();
    proxy->setProxyServer("proxy:3128", ProxyType::HTTP);
    std::thread writer([proxy] {
        for (int i = 0; i < 2000; ++i) {
            proxy->setAuthentication("user" + std::to_string(i), vyn::SecureString("pw"), ProxyAuthentication::BASIC);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string user = proxy->getUsername();
        EXPECT_TRUE(user.empty() || user.starts_with("user"));
        EXPECT_EQ(Proxy(*proxy).getURL(), "proxy:3128");
    }
    writer.join();
}

}  // namespace
}  // namespace vyn::http
