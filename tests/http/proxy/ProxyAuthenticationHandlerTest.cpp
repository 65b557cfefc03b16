#include "vyn/http/ProxyAuthenticationHandler.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/WaitUntil.h"

namespace vyn::http {
namespace {

std::string plain(const SecureString& secret) {
    SecureBuffer buffer;
    secret.decryptInto(buffer);
    return buffer.c_str();
}

/// What the host heard, and what the transfers' functions did, in one ordered log.
class Journal : public ProxyAuthenticationCallback {
public:
    void onProxyAuthenticationRequired(std::string proxyAddress) override {
        add("required " + proxyAddress);
        if (onRequired) {
            onRequired();
        }
    }
    void onProxyInfoUpdated(bool useProxy, std::string authType) override {
        add("info " + std::to_string(useProxy ? 1 : 0) + " " + authType);
    }

    void add(const std::string& entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    bool has(const std::string& entry) const {
        const auto all = entries();
        return std::find(all.begin(), all.end(), entry) != all.end();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
        onRequired = nullptr;
    }

    std::function<void()> onRequired;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

class ProxyAuthenticationHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler lives for the process, and so do its callbacks: one journal serves every test.
        static auto* const shared = [] {
            auto* journal = new std::shared_ptr<Journal>(std::make_shared<Journal>());
            ProxyAuthenticationHandler::getInstance()->registerProxyAuthenticationCallback(*journal);
            return journal;
        }();
        journal_ = *shared;
        journal_->clear();
        handler_->reset();
    }
    void TearDown() override {
        // Nothing may be left waiting for the next test.
        handler_->setProxyCredential("proxy.test", "", SecureString());
        journal_->clear();
        handler_->reset();
    }

    /// A transfer that met a 407: its functions write "retry <name>" or "finish <name>" into the journal.
    void meetProxy(const std::string& name, bool wait, const std::string& proxy = "http://proxy.test:3128") {
        auto journal = journal_;
        handler_->handleProxyAuthRequired(
            proxy, wait, [journal, name] { journal->add("retry " + name); },
            [journal, name] { journal->add("finish " + name); });
    }

    bool eventually(const std::string& entry) const {
        return test::waitUntil([&] { return journal_->has(entry); });
    }

    std::shared_ptr<ProxyAuthenticationHandler> handler_ = ProxyAuthenticationHandler::getInstance();
    std::shared_ptr<Journal> journal_;
};

TEST_F(ProxyAuthenticationHandlerTest, OneAnswerWithCredentialsRetriesEveryWaitingTransferOnce) {
    handler_->initProxyCredential("proxy.test", "old", SecureString("old-secret"), "ntlm");
    meetProxy("a", true);
    meetProxy("b", true);
    EXPECT_EQ(journal_->entries(),
              (std::vector<std::string>{"required http://proxy.test:3128", "required http://proxy.test:3128"}));

    handler_->setProxyCredential("http://proxy.test:3128", "user", SecureString("secret"));
    ASSERT_TRUE(eventually("retry a"));
    ASSERT_TRUE(eventually("retry b"));

    std::string user;
    SecureString password;
    std::string scheme;
    handler_->getProxyCredential("proxy.test:3128", user, password, scheme);
    EXPECT_EQ(user, "user");
    EXPECT_EQ(plain(password), "secret");
    EXPECT_EQ(scheme, "ntlm") << "the answer keeps the scheme stored before";

    // Both lists are empty now: a second answer has nothing to run, and the host is asked again on the next 407.
    test::LogCapture log(VYN_LOG_LEVEL_INFO);
    handler_->setProxyCredential("http://proxy.test:3128", "user", SecureString("secret"));
    meetProxy("c", true);
    EXPECT_TRUE(log.contains("Retry: 1"));
    handler_->setProxyCredential("http://proxy.test:3128", "", SecureString());
    ASSERT_TRUE(eventually("finish c"));
    EXPECT_FALSE(journal_->has("finish a"));
    EXPECT_FALSE(journal_->has("finish b"));
    const auto entries = journal_->entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "retry a"), 1);
}

TEST_F(ProxyAuthenticationHandlerTest, EmptyAnswerFinishesEveryWaitingTransferAndKeepsTheRecord) {
    handler_->setProxyCredential("proxy.test", "user", SecureString("secret"));
    meetProxy("a", true);
    meetProxy("b", true);
    handler_->setProxyCredential("proxy.test", "", SecureString());
    ASSERT_TRUE(eventually("finish a"));
    ASSERT_TRUE(eventually("finish b"));
    EXPECT_FALSE(journal_->has("retry a"));

    std::string user;
    SecureString password;
    std::string scheme;
    handler_->getProxyCredential("proxy.test", user, password, scheme);
    EXPECT_EQ(user, "user");
    EXPECT_EQ(plain(password), "secret");
}

TEST_F(ProxyAuthenticationHandlerTest, UserNameWithoutPasswordStoresNothingButRetries) {
    meetProxy("a", true);
    handler_->setProxyCredential("proxy.test", "user", SecureString());
    ASSERT_TRUE(eventually("retry a"));
    std::string user = "untouched";
    SecureString password;
    std::string scheme = "untouched";
    handler_->getProxyCredential("proxy.test", user, password, scheme);
    EXPECT_EQ(user, "untouched");
    EXPECT_EQ(scheme, "untouched");
}

TEST_F(ProxyAuthenticationHandlerTest, TransferThatDoesNotWaitIsFinishedBeforeTheHostHears) {
    meetProxy("a", false);
    EXPECT_EQ(journal_->entries(), (std::vector<std::string>{"finish a", "required http://proxy.test:3128"}));

    // Its retry function stays and runs with the next retries ...
    handler_->setProxyCredential("proxy.test", "user", SecureString("secret"));
    ASSERT_TRUE(eventually("retry a"));

    // ... unless the next answer gives up, which drops it.
    meetProxy("b", false);
    handler_->setProxyCredential("proxy.test", "", SecureString());
    meetProxy("c", true);
    handler_->setProxyCredential("proxy.test", "user", SecureString("secret"));
    ASSERT_TRUE(eventually("retry c"));
    EXPECT_FALSE(journal_->has("retry b"));
}

TEST_F(ProxyAuthenticationHandlerTest, HostMayAnswerFromInsideItsCallback) {
    journal_->onRequired = [this] { handler_->setProxyCredential("proxy.test", "user", SecureString("secret")); };
    meetProxy("a", true);
    ASSERT_TRUE(eventually("retry a"));
}

TEST_F(ProxyAuthenticationHandlerTest, InitWithoutPasswordStoresNothingAndRunsNothing) {
    meetProxy("a", true);
    handler_->initProxyCredential("proxy.test", "user", SecureString(), "BASIC");
    std::string user;
    SecureString password;
    std::string scheme;
    handler_->getProxyCredential("proxy.test", user, password, scheme);
    EXPECT_EQ(user, "");
    handler_->setProxyCredential("proxy.test", "", SecureString());
    ASSERT_TRUE(eventually("finish a")) << "init must not have run the waiting functions";
    EXPECT_FALSE(journal_->has("retry a"));
}

TEST_F(ProxyAuthenticationHandlerTest, CredentialsGoOnlyToTheProxyTheyWereGivenFor) {
    const struct {
        const char* stored;
        const char* asked;
        bool matches;
    } cases[] = {
        {"http://proxy.corp.com:8080", "proxy.corp.com", true},
        {"http://proxy.corp.com:8080", "PROXY.corp.com:8080", true},
        {"http://proxy.corp.com:8080", "https://proxy.corp.com:8080/", true},
        {"proxy.corp.com", "http://proxy.corp.com:3128", true},
        {"http://proxy.corp.com:8080", "y.corp.com", false},
        {"http://proxy.corp.com:8080", "proxy.corp", false},
        {"http://proxy.corp.com:8080", "proxy.corp.com:3128", false},
        {"http://proxy.corp.com:8080", "proxy.corp.com.evil", false},
        {"http://[fd00::1]:8080", "[fd00::1]:8080", true},
        {"http://proxy.corp.com:8080", "", false},
        {"", "proxy.corp.com", false},
    };
    for (const auto& c : cases) {
        handler_->reset();
        handler_->initProxyCredential(c.stored, "user", SecureString("secret"), "BASIC");
        std::string user;
        SecureString password;
        std::string scheme;
        handler_->getProxyCredential(c.asked, user, password, scheme);
        EXPECT_EQ(!user.empty(), c.matches) << c.stored << " asked as " << c.asked;
        EXPECT_EQ(!password.isEmpty(), c.matches) << c.stored << " asked as " << c.asked;
    }
}

TEST_F(ProxyAuthenticationHandlerTest, ReportsOnlyChangesOfProxyUseAndScheme) {
    handler_->updateProxyInfo(false, "BASIC");  // "NONE", as after construction
    handler_->updateProxyInfo(true, "");
    handler_->updateProxyInfo(true, "noauth");
    handler_->updateProxyInfo(true, "basic");
    handler_->updateProxyInfo(true, "BASIC");
    handler_->updateProxyInfo(false, "");
    EXPECT_EQ(journal_->entries(), (std::vector<std::string>{"info 1 NOAUTH", "info 1 BASIC", "info 0 NONE"}));

    // The scheme reported goes out with the credentials as it was stored.
    handler_->updateProxyInfo(true, "negotiate");
    handler_->setProxyCredential("proxy.test", "user", SecureString("secret"));
    std::string user;
    SecureString password;
    std::string scheme;
    handler_->getProxyCredential("proxy.test", user, password, scheme);
    EXPECT_EQ(scheme, "negotiate");

    // Reset forgets both the record and what was reported.
    handler_->reset();
    journal_->clear();
    handler_->updateProxyInfo(true, "");
    EXPECT_EQ(journal_->entries(), (std::vector<std::string>{"info 1 NOAUTH"}));
    user.clear();
    handler_->getProxyCredential("proxy.test", user, password, scheme);
    EXPECT_EQ(user, "");
}

}  // namespace
}  // namespace vyn::http
