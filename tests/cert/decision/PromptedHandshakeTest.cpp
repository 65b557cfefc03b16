#include <functional>
#include <future>
#include <mutex>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cert/decision/DecisionFixtures.h"
#include "cert/win32/Win32CertVerifier.h"
#include "platform/chain/TestPki.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "vyn/cert/CertVerifier.h"
#include "vyn/cert/CertificateVerificationListener.h"
#include "vyn/cert/UserInteractingInvalidCertManagementPolicy.h"

namespace vyn::cert {
namespace {

using S = CertStatus;
using Manager = InvalidCertNotificationManager;
using Verify = std::function<CertResult(const X509_STORE_CTX*)>;

extern "C" int verifyPromptedPeer(X509_STORE_CTX* context, void* argument) noexcept {
    auto* verify = static_cast<const Verify*>(argument);
    try {
        return (*verify)(context).result == CertResult::SUCCESS ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

/// A plain OpenSSL client's handshake with a loopback HTTPS server presenting `sent`, `verify` deciding inside it as
/// the HTTP layer's callback does. True when the handshake completed.
bool handshake(const vyn::test::Certificate& leaf, const std::vector<vyn::test::Certificate>& sent,
               const Verify& verify) {
    vyn::test::TlsIdentity identity{vyn::test::CertificateMaker::pemBundle(sent), leaf.keyPem()};
    vyn::test::ScriptedHttpServer server(identity);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, verifyPromptedPeer, const_cast<Verify*>(&verify));
    bool completed = false;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        completed = SSL_connect(ssl) == 1;
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::close(fd);
    SSL_CTX_free(context);
    return completed;
}

class RecordingVerificationListener : public CertificateVerificationListener {
public:
    void onCertificateVerificationResult(unsigned requestId, CertResult result) override {
        std::lock_guard lock(mutex_);
        results_.emplace_back(requestId, result.result);
    }
    std::vector<std::pair<unsigned, CertResult::Result>> results() const {
        std::lock_guard lock(mutex_);
        return results_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<unsigned, CertResult::Result>> results_;
};

/// A leaf that chains to a trusted root and has its revocation data, but names another host: only CN_NO_MATCH.
class PromptedHandshakeTest : public test::DecisionTest {
protected:
    PromptedHandshakeTest() {
        verifier->addPolicy(UserInteractingInvalidCertManagementPolicy::
                                PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder()
                                    .build());
    }
    bool connect() {
        return handshake(leaf, {leaf, pki.intermediate}, [this](const X509_STORE_CTX* context) {
            return verifier->verifyCertificate(context, std::string("localhost"), std::string("Shown"));
        });
    }

    vyn::test::Pki pki;
    vyn::test::Certificate leaf = pki.maker.make(pki.leafSpec("elsewhere.alpha.test"));
    std::shared_ptr<CertVerifier> verifier =
        std::make_shared<CertVerifier>(std::make_shared<Win32CertVerifier>(pki.engine));
};

TEST_F(PromptedHandshakeTest, ASecondConnectionDuringAnOpenPromptSharesItsOutcome) {
    struct Case {
        const char* name;
        bool accept;
        bool remember;
        bool secondCompletes;
        size_t prompts;
    };
    const Case cases[] = {
        {"accepted", true, true, true, 1},
        {"rejected and remembered", false, true, false, 1},
        {"rejected once: the second asks in turn", false, false, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CertificateValidityCache::clear();
        vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
        auto listener = registerListener();
        auto first = std::async(std::launch::async, [this] { return connect(); });
        ASSERT_TRUE(vyn::test::waitUntil([&] { return listener->promptCount() == 1; }));
        auto second = std::async(std::launch::async, [this] { return connect(); });
        ASSERT_TRUE(vyn::test::waitUntil(
            [&] { return log.contains("There is an in progress request for this cert. Waiting for its completion"); }));

        const auto request = listener->prompts()[0];
        EXPECT_EQ(request.statuses, CertStatusSet{S::CN_NO_MATCH});
        EXPECT_EQ(request.identifierToDisplay, "Shown");
        const auto manager = Manager::getInstance();
        if (c.accept) {
            EXPECT_TRUE(
                manager->acceptInvalidCert(request.fingerprint, {Manager::AcceptanceOptions::ACCEPT_FOR_SESSION}));
        } else {
            EXPECT_TRUE(manager->rejectInvalidCert(request.fingerprint, c.remember));
        }
        EXPECT_EQ(first.get(), c.accept);
        if (c.prompts == 2) {
            ASSERT_TRUE(vyn::test::waitUntil([&] { return listener->promptCount() == 2; }));
            EXPECT_TRUE(manager->rejectInvalidCertOnce(request.fingerprint));
        }
        EXPECT_EQ(second.get(), c.secondCompletes);
        EXPECT_EQ(listener->promptCount(), c.prompts);
    }
}

TEST_F(PromptedHandshakeTest, AnAsynchronousVerificationReportsOnceUnderItsId) {
    auto promptListener = registerListener();
    promptListener->onPrompt = [](const InvalidCertPromptRequest& request) {
        Manager::getInstance()->acceptInvalidCert(request.fingerprint,
                                                  {Manager::AcceptanceOptions::ACCEPT_FOR_SESSION});
    };
    auto listener = std::make_shared<RecordingVerificationListener>();
    unsigned requestId = 0;
    const bool completed = handshake(leaf, {leaf, pki.intermediate}, [&](const X509_STORE_CTX* context) {
        CertResult result;
        EXPECT_TRUE(verifier->verifyCertificateAsync(context, "localhost", "Shown", listener, result, requestId));
        return result;
    });
    EXPECT_FALSE(completed) << "the instant result stands until the user has answered";
    EXPECT_NE(requestId, 0u);
    ASSERT_TRUE(vyn::test::waitUntil([&] { return !listener->results().empty(); }));
    EXPECT_EQ(listener->results(),
              (std::vector<std::pair<unsigned, CertResult::Result>>{{requestId, CertResult::SUCCESS}}));

    // The acceptance is remembered: the next connection passes at once.
    EXPECT_TRUE(connect());
    EXPECT_EQ(promptListener->promptCount(), 1u);
}

}  // namespace
}  // namespace vyn::cert
