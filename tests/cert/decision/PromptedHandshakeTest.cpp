/*
 * Runs TLS handshakes whose peer check goes through a CertVerifier with a prompting policy, to
 * show how a user's answer decides the connection. The leaf's one defect is a wrong host name, so
 * a handshake opens a prompt and its thread blocks in verifyCertificate until the test answers by
 * fingerprint through InvalidCertNotificationManager. That is why the blocking connections run
 * under std::async while the test thread waits for prompts. The asynchronous variant returns a
 * provisional result to the handshake and delivers the final one to a listener.
 */
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "cert/TlsHandshake.h"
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

/// True when the handshake completed.
bool handshakeCompletes(const vyn::test::Certificate& leaf, const std::vector<vyn::test::Certificate>& sent,
                        const vyn::test::VerifyPeer& verify) {
    return vyn::test::handshake(leaf, sent, verify).handshakeCompleted;
}

// Collects the final results for the test to poll. The mutex lets onCertificateVerificationResult
// run on another thread while the test reads.
class RecordingVerificationListener : public CertificateVerificationListener {
public:
    void onCertificateVerificationResult(unsigned requestId, CertResult result) override {
        std::lock_guard lock(mutex_);
        results_.emplace_back(requestId, result.result);
    }
    // Returns a copy made under the lock, so the caller can compare it while further results
    // arrive.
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
    // Blocks until the verifier has a verdict, which may take an answered prompt. The peer is
    // checked against "localhost" while the leaf names elsewhere.alpha.test, hence the mismatch;
    // "Shown" is just the text handed on to the prompt.
    bool connect() {
        return handshakeCompletes(leaf, {leaf, pki.intermediate}, [this](const X509_STORE_CTX* context) {
            return verifier->verifyCertificate(context, std::string("localhost"), std::string("Shown"));
        });
    }

    // The order of these members matters: leaf is made from pki, and verifier takes pki.engine.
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
    // The third row differs because a rejection for one time settles the first connection alone:
    // the second then opens its own prompt, which makes two.
    const Case cases[] = {
        {"accepted", true, true, true, 1},
        {"rejected and remembered", false, true, false, 1},
        {"rejected once: the second asks in turn", false, false, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A decision remembered from the previous row would otherwise answer this one without a
        // prompt.
        CertificateValidityCache::clear();
        vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
        auto listener = registerListener();
        auto first = std::async(std::launch::async, [this] { return connect(); });
        // The first prompt must be open before the second connection starts, or it would be
        // unclear which of them asked.
        ASSERT_TRUE(vyn::test::waitUntil([&] { return listener->promptCount() == 1; }));
        auto second = std::async(std::launch::async, [this] { return connect(); });
        // The log line is the sign that the second connection has joined the open request.
        // Answering before it appears could let the second arrive late and be served from the
        // remembered decision, so that nothing was shared.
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
        // The second connection is now blocked on its own prompt, so second.get() below would hang
        // unless that is answered too. The leaf is the same, so the fingerprint of the first
        // request still fits.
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
    // Answers from inside the prompt callback, so the test thread has no prompt to wait for.
    promptListener->onPrompt = [](const InvalidCertPromptRequest& request) {
        Manager::getInstance()->acceptInvalidCert(request.fingerprint,
                                                  {Manager::AcceptanceOptions::ACCEPT_FOR_SESSION});
    };
    auto listener = std::make_shared<RecordingVerificationListener>();
    unsigned requestId = 0;
    const bool completed = handshakeCompletes(leaf, {leaf, pki.intermediate}, [&](const X509_STORE_CTX* context) {
        CertResult result;
        // The return value says that the request was taken on; the verdict for the handshake is in
        // result, which is handed back as it stands at this moment.
        EXPECT_TRUE(verifier->verifyCertificateAsync(context, "localhost", "Shown", listener, result, requestId));
        return result;
    });
    EXPECT_FALSE(completed) << "the instant result stands until the user has answered";
    EXPECT_NE(requestId, 0u);
    ASSERT_TRUE(vyn::test::waitUntil([&] { return !listener->results().empty(); }));
    // Comparing the whole list checks the id, the verdict and that there is a single report so
    // far.
    EXPECT_EQ(listener->results(),
              (std::vector<std::pair<unsigned, CertResult::Result>>{{requestId, CertResult::SUCCESS}}));

    // The acceptance is remembered: the next connection passes at once.
    EXPECT_TRUE(connect());
    // Still one prompt after two connections, so the second was decided from memory.
    EXPECT_EQ(promptListener->promptCount(), 1u);
}

}  // namespace
}  // namespace vyn::cert
