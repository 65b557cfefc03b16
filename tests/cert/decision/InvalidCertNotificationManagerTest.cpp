/*
 * Exercises the broker that holds a verification back while the host decides about a certificate.
 * A verification prompts through the broker, the listener receives the request, and an accept or
 * reject call, made inside the callback or on another thread, releases the waiter and may store
 * the outcome through the accessor. While a request is open, another verification of the same
 * fingerprint waits, then takes the remembered decision or asks in its turn. The order of events
 * decides the outcome, so the threaded tests wait for a prompt count or a log message before their
 * next step.
 */
#include "vyn/cert/InvalidCertNotificationManager.h"

#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "cert/decision/DecisionFixtures.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "vyn/cert/CertificateCacheAccessor.h"
#include "vyn/cert/PersistInvalidCertDecisionPolicy.h"
#include "vyn/cert/UserInteractingInvalidCertManagementPolicy.h"

namespace vyn::cert {
namespace {

using S = CertStatus;
using Manager = InvalidCertNotificationManager;
using Decision = Manager::PromptDecision::Decision;
using Option = Manager::AcceptanceOptions::Options;

enum class Answer { ACCEPT_FOR_SESSION, ACCEPT_WITHOUT_OPTIONS, REJECT_AND_REMEMBER, REJECT_ONCE };

// The result says whether the broker took the answer: it is false when no request is open for the
// fingerprint or the open one already has its answer. The broker is looked up on each call, so the
// answer goes to the current instance.
bool answer(const std::string& fingerprint, Answer how) {
    const auto manager = Manager::getInstance();
    switch (how) {
        case Answer::ACCEPT_FOR_SESSION:
            return manager->acceptInvalidCert(fingerprint, {Option::ACCEPT_FOR_SESSION});
        case Answer::ACCEPT_WITHOUT_OPTIONS:
            return manager->acceptInvalidCert(fingerprint, {});
        case Answer::REJECT_AND_REMEMBER:
            return manager->rejectInvalidCertAndRemember(fingerprint);
        case Answer::REJECT_ONCE:
            return manager->rejectInvalidCertOnce(fingerprint);
    }
    // Reached only if the value matches no enumerator. It gives every path a return value.
    return false;
}

/// One verification's view of a certificate under PROMPT_USER, as the failure manager hands it to the broker.
struct Verification {
    // Must stay declared before the accessor: members are initialised in declaration order, and
    // the accessor is built over this set.
    CertStatusSet statuses{S::UNTRUSTED_ROOT};
    CertificateCacheAccessor accessor{test::kFingerprint, statuses,
                                      std::dynamic_pointer_cast<InvalidCertManagementPolicy>(
                                          UserInteractingInvalidCertManagementPolicy::
                                              PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder()
                                                  .build())};

    // Blocks the calling thread until there is a decision. Calling it on a temporary Verification
    // works because the temporary, with its set and accessor, lives until the whole expression has
    // finished.
    Decision prompt() {
        return Manager::getInstance()->promptUserForAction("server.alpha.test", "ref.alpha.test", "Alpha", statuses,
                                                           test::kFingerprint, "LEAF", {"ISSUER"}, accessor);
    }
};

class InvalidCertNotificationManagerTest : public test::DecisionTest {};

TEST_F(InvalidCertNotificationManagerTest, TheAnswerDecidesAndIsRememberedAsAsked) {
    struct Case {
        Answer how;
        Decision decision;
        CertStatusSet accepted;
        CertStatusSet rejected;
    };
    // Decision and memory are separate results. Both rejections give DENY, but only
    // REJECT_AND_REMEMBER leaves {UNTRUSTED_ROOT} in the rejected cache. An acceptance without
    // options is taken as an answer, yet it yields UNKNOWN and stores nothing.
    const Case cases[] = {
        {Answer::ACCEPT_FOR_SESSION, Decision::ACCEPT_FOR_SESSION, {S::UNTRUSTED_ROOT}, {}},
        {Answer::ACCEPT_WITHOUT_OPTIONS, Decision::UNKNOWN, {}, {}},
        {Answer::REJECT_AND_REMEMBER, Decision::DENY, {}, {S::UNTRUSTED_ROOT}},
        {Answer::REJECT_ONCE, Decision::DENY, {}, {}},
    };
    auto listener = registerListener();
    for (const auto& c : cases) {
        // The first row stores an acceptance that the following rows expect not to find.
        CertificateValidityCache::clear();
        // Answered from inside the callback: the prompt must not wait for an answer that is already in.
        listener->onPrompt = [&](const InvalidCertPromptRequest& request) {
            EXPECT_TRUE(answer(request.fingerprint, c.how));
        };
        Verification verification;
        EXPECT_EQ(verification.prompt(), c.decision);
        EXPECT_EQ(CertificateValidityCache::getAcceptedInvalidCacheValue(test::kFingerprint), c.accepted);
        EXPECT_EQ(CertificateValidityCache::getRejectedInvalidCacheValue(test::kFingerprint), c.rejected);
    }
    // The listener is shared by all rows, so this is the request of the first one. Every text
    // passed by prompt() is different, so two swapped arguments would show up here.
    const auto request = listener->prompts().front();
    EXPECT_EQ(request.commonName, "server.alpha.test");
    EXPECT_EQ(request.referenceIdentifier, "ref.alpha.test");
    EXPECT_EQ(request.identifierToDisplay, "Alpha");
    EXPECT_EQ(request.statuses, CertStatusSet{S::UNTRUSTED_ROOT});
    EXPECT_EQ(request.leafCertificate, "LEAF");
    EXPECT_EQ(request.certificateChain, std::vector<std::string>{"ISSUER"});
    EXPECT_TRUE(request.userCanDecide);
}

TEST_F(InvalidCertNotificationManagerTest, AVerificationArrivingDuringAnOpenPromptSharesItsRememberedDecision) {
    struct Case {
        Answer first;
        Decision second;
        // Total prompts the listener sees for both verifications. It is 1 when the second is
        // served from the cache and 2 when it has to ask for itself.
        size_t prompts;
    };
    const Case cases[] = {
        {Answer::ACCEPT_FOR_SESSION, Decision::ACCEPT_FOR_SESSION, 1},
        {Answer::REJECT_AND_REMEMBER, Decision::DENY, 1},
        // Nothing was remembered, so the waiting verification asks in turn.
        {Answer::REJECT_ONCE, Decision::DENY, 2},
    };
    for (const auto& c : cases) {
        CertificateValidityCache::clear();
        // Log capture and listener are new for each row, so the message and the count awaited
        // below belong to this row.
        vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
        auto listener = registerListener();
        auto first = std::async(std::launch::async, [] { return Verification().prompt(); });
        // The listener has no callback, so the first request stays open. Without this wait the
        // second thread could get in first and the roles would be swapped.
        ASSERT_TRUE(vyn::test::waitUntil([&] { return listener->promptCount() == 1; }));
        auto second = std::async(std::launch::async, [] { return Verification().prompt(); });
        // The message is the sign that the second verification is really waiting. Answering
        // earlier could close the request before it arrives, and the sharing would go untested.
        ASSERT_TRUE(vyn::test::waitUntil(
            [&] { return log.contains("There is an in progress request for this cert. Waiting for its completion"); }));

        EXPECT_TRUE(answer(test::kFingerprint, c.first));
        if (c.prompts == 1) {
            // Where the waiting verification asks in turn, its new prompt may already be open to a second answer.
            EXPECT_FALSE(answer(test::kFingerprint, c.first)) << "a request takes one answer";
        }
        EXPECT_EQ(first.get(), c.first == Answer::ACCEPT_FOR_SESSION ? Decision::ACCEPT_FOR_SESSION : Decision::DENY);
        if (c.prompts == 2) {
            // An answer counts only once the second request is open, and second.get() would block
            // for good if it were never answered.
            ASSERT_TRUE(vyn::test::waitUntil([&] { return listener->promptCount() == 2; }));
            EXPECT_TRUE(answer(test::kFingerprint, Answer::REJECT_ONCE));
        }
        EXPECT_EQ(second.get(), c.second);
        EXPECT_EQ(listener->promptCount(), c.prompts);
    }
}

// The listener is chosen when a prompt is sent, not when the verification arrives. Here the second
// verification starts waiting under the old listener and still has to ask the new one.
TEST_F(InvalidCertNotificationManagerTest, AVerificationThatWaitedAsksTheListenerRegisteredSince) {
    vyn::test::LogCapture log(VYN_LOG_LEVEL_DEBUG);
    auto dropped = registerListener();
    auto first = std::async(std::launch::async, [] { return Verification().prompt(); });
    ASSERT_TRUE(vyn::test::waitUntil([&] { return dropped->promptCount() == 1; }));
    auto second = std::async(std::launch::async, [] { return Verification().prompt(); });
    ASSERT_TRUE(vyn::test::waitUntil(
        [&] { return log.contains("There is an in progress request for this cert. Waiting for its completion"); }));

    auto replacement = registerListener();
    // Set before the first request is answered, because the waiting verification may prompt as
    // soon as that request closes.
    replacement->onPrompt = [](const InvalidCertPromptRequest& request) {
        answer(request.fingerprint, Answer::ACCEPT_FOR_SESSION);
    };
    // Rejecting once stores nothing, which forces the second verification to ask. A remembered
    // answer would be served from the cache and neither listener would be called.
    EXPECT_TRUE(answer(test::kFingerprint, Answer::REJECT_ONCE));
    EXPECT_EQ(first.get(), Decision::DENY);
    // The wait is limited so that a failure can be reported. A future from std::async blocks in
    // its destructor until its thread ends, so the broker is cleared first to wake a prompt nobody
    // will answer.
    if (second.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        Manager::getInstance()->clearForTesting();
        FAIL() << "the waiting verification asked the listener that was dropped";
    }
    EXPECT_EQ(second.get(), Decision::ACCEPT_FOR_SESSION);
    EXPECT_EQ(dropped->promptCount(), 1U);
    EXPECT_EQ(replacement->promptCount(), 1U);
}

// An exception from the host's callback reaches the verification with its type intact, and the
// request must be closed on the way out. The second throw uses std::logic_error, which the broker
// itself throws when it has no listener, so that type must not skip the cleanup either.
TEST_F(InvalidCertNotificationManagerTest, AListenerThatThrowsLeavesNoRequestOpen) {
    auto listener = registerListener();
    listener->onPrompt = [](const InvalidCertPromptRequest&) { throw std::runtime_error("host failure"); };
    EXPECT_THROW(Verification().prompt(), std::runtime_error);
    listener->onPrompt = [](const InvalidCertPromptRequest&) { throw std::logic_error("host contract"); };
    EXPECT_THROW(Verification().prompt(), std::logic_error);

    listener->onPrompt = [](const InvalidCertPromptRequest& request) {
        answer(request.fingerprint, Answer::ACCEPT_FOR_SESSION);
    };
    // Run on another thread with a time limit, because a request left open by the exceptions would
    // make this prompt wait for an answer that cannot come.
    auto next = std::async(std::launch::async, [] { return Verification().prompt(); });
    ASSERT_EQ(next.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the next prompt waits in vain";
    EXPECT_EQ(next.get(), Decision::ACCEPT_FOR_SESSION);
    EXPECT_FALSE(answer(test::kFingerprint, Answer::ACCEPT_FOR_SESSION)) << "no request is open";
}

// All three ways to reach the host throw, warnings and reports included, although those two wait
// for no answer. Code calling the broker directly can ask isInitialized() first.
TEST_F(InvalidCertNotificationManagerTest, WithoutAListenerEveryRequestThrows) {
    Verification verification;
    const auto manager = Manager::getInstance();
    EXPECT_FALSE(manager->isInitialized());
    EXPECT_THROW(verification.prompt(), std::logic_error);
    EXPECT_THROW(manager->displayCertWarning("cn", "ref", "display", {S::EXPIRED}, test::kFingerprint, "leaf", {}, true,
                                             verification.accessor),
                 std::logic_error);
    EXPECT_THROW(manager->reportRejectedCert(test::kFingerprint, "cn", "display", {S::EXPIRED}, "leaf", {}),
                 std::logic_error);
}

TEST_F(InvalidCertNotificationManagerTest, ClearingWakesAnOpenPromptAndForgetsTheInstance) {
    auto listener = registerListener();
    const auto before = Manager::getInstance();
    auto prompt = std::async(std::launch::async, [] { return Verification().prompt(); });
    // The prompt must be open before the broker is cleared. A thread starting later would get the
    // new broker, which has no listener, and end in std::logic_error instead of ABORTED.
    ASSERT_TRUE(vyn::test::waitUntil([&] { return listener->promptCount() == 1; }));

    before->clearForTesting();
    // The woken verification gets ABORTED and not DENY, so a caller can tell a cleared broker from
    // a refusal by the user.
    EXPECT_EQ(prompt.get(), Manager::ABORTED);
    const auto after = Manager::getInstance();
    EXPECT_NE(after, before);
    EXPECT_FALSE(after->isInitialized());
    std::ostringstream printed;
    // ABORTED has no name of its own in the printed form and falls back to its number.
    printed << Manager::ABORTED;
    EXPECT_EQ(printed.str(), "Unexpected value (3)");
}

TEST_F(InvalidCertNotificationManagerTest, PromptsSayWhetherTheDecisionMayBeKept) {
    auto listener = registerListener();
    // Rejecting once leaves the caches empty, so the second verification cannot be settled by a
    // remembered decision and prompts again.
    listener->onPrompt = [](const InvalidCertPromptRequest& request) {
        answer(request.fingerprint, Answer::REJECT_ONCE);
    };
    {
        // With no default policy set, the broker lets the decision be kept and logs a warning. The
        // block ends this capture before the policy is set.
        vyn::test::LogCapture log(VYN_LOG_LEVEL_WARNING);
        Verification().prompt();
        EXPECT_TRUE(listener->prompts().back().decisionCanBePersisted);
        EXPECT_TRUE(log.contains("Persist Invalid Cert Decision Policy not available, using default value"));
    }
    // The broker follows the defaults that the host sets after it was built.
    common::DefaultPoliciesStore::setPolicy(PersistInvalidCertDecisionPolicy::DO_NOT_PERSIST_DECISION_POLICY);
    Verification().prompt();
    EXPECT_FALSE(listener->prompts().back().decisionCanBePersisted);
}

TEST_F(InvalidCertNotificationManagerTest, ReportsPassEverythingOnAndResponsesPrintTheirOptions) {
    auto listener = registerListener();
    // A report expects no answer, so the call returns without waiting and the record can be read
    // straight away.
    Manager::getInstance()->reportRejectedCert(test::kFingerprint, "cn", "display", {S::EXPIRED}, "leaf", {"issuer"});
    ASSERT_EQ(listener->reports().size(), 1u);
    EXPECT_EQ(listener->reports()[0].certificateChain, std::vector<std::string>{"issuer"});

    std::ostringstream accepted;
    accepted << Manager::Response{true, {Option::ACCEPT_FOR_SESSION}};
    EXPECT_EQ(accepted.str(), "Certificate accepted Options: ACCEPT_FOR_SESSION");
    std::ostringstream rejected;
    // With no options the text ends after the verdict, without an empty "Options:" part.
    rejected << Manager::Response{false, {}};
    EXPECT_EQ(rejected.str(), "Certificate rejected");
}

}  // namespace
}  // namespace vyn::cert
