/*
 * Tests how a failed platform verification becomes a final answer under the policies added to a
 * handler. The synchronous path returns that answer directly. The asynchronous path returns a
 * result and a request id: id 0 means the result is final, any other id means the host is being
 * asked and a listener gets the answer later under that id. Earlier decisions in the static
 * validity cache can settle a certificate without a prompt. The last test covers the id counter on
 * its own.
 */
#include "vyn/cert/PlatformVerificationHandler.h"

#include <climits>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "cert/decision/AsyncCertTask.h"
#include "cert/decision/DecisionFixtures.h"
#include "support/WaitUntil.h"
#include "vyn/cert/CertificateVerificationListener.h"
#include "vyn/cert/InvalidCertManagementPolicy.h"
#include "vyn/cert/UserInteractingInvalidCertManagementPolicy.h"
#include "vyn/common/FailureManagementPolicy.h"

namespace vyn::cert {
namespace {

using S = CertStatus;
using UserPolicy = UserInteractingInvalidCertManagementPolicy;
using Manager = InvalidCertNotificationManager;

// Needs an answer from the host, so without a registered listener it cannot be enforced.
std::shared_ptr<common::Policy> promptUser() {
    return UserPolicy::PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder().build();
}
// Tells the host about the certificate but does not wait for a decision; the verification fails
// regardless.
std::shared_ptr<common::Policy> notifyAndFail() {
    return UserPolicy::NotifyingFailingAvoidableUserInteractingInvalidCertManagementPolicyBuilder().build();
}

// Starts with no matched identifier, so a test that later finds one knows the handler filled it
// in.
CertResult failed(CertStatusSet statuses) {
    CertResult result;
    result.result = CertResult::FAILURE;
    result.invalidReason = std::move(statuses);
    result.identifierValidation = {CertIdentifierStatus::NO_MATCH_FOUND, ""};
    return result;
}

// Answers may arrive on another thread while the test polls, hence the lock on both sides. The
// getter returns a copy, so the caller never reads the vector while it grows.
class RecordingVerificationListener : public CertificateVerificationListener {
public:
    void onCertificateVerificationResult(unsigned requestId, CertResult result) override {
        std::lock_guard lock(mutex_);
        results_.emplace_back(requestId, std::move(result));
    }
    std::vector<std::pair<unsigned, CertResult>> results() const {
        std::lock_guard lock(mutex_);
        return results_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<unsigned, CertResult>> results_;
};

class PlatformVerificationHandlerTest : public test::DecisionTest {
protected:
    std::shared_ptr<PlatformVerificationHandler> handler = PlatformVerificationHandler::create();
    // The empty common name is deliberate input: the prompt has to show a replacement for it.
    std::shared_ptr<CertificateData> data = std::make_shared<test::FakeCertificateData>(test::kFingerprint, "");

    CertResult verify(const CertResult& instant) {
        return handler->handlePlatformVerificationResultSynchronously(instant, "ref.alpha.test", "Alpha", data);
    }
    std::pair<CertResult, unsigned> verifyAsync(const CertResult& instant,
                                                std::shared_ptr<CertificateVerificationListener> listener) {
        CertResult result;
        // Starts at a nonzero value so that an id of 0 in a test can only have been written by the
        // handler.
        unsigned requestId = 12345;
        handler->handlePlatformVerificationResultAsynchronously(data, "ref.alpha.test", "Alpha", std::move(listener),
                                                                instant, result, requestId);
        return {result, requestId};
    }
};

// Silent success replaces the statuses with VALID, while an ignored enforcement failure succeeds
// but keeps the original ones, here EXPIRED. Neither can pass a revoked certificate:
// INVALID_REVOKED ends in FAILURE in both cases.
TEST_F(PlatformVerificationHandlerTest, PoliciesTurnAFailureIntoTheFinalAnswer) {
    struct Case {
        const char* name;
        std::shared_ptr<common::Policy> policy;
        std::shared_ptr<common::Policy> failureManagement;
        bool listener;
        CertStatusSet statuses;
        CertResult::Result result;
        CertStatusSet finalStatuses;
        size_t reports;
    };
    const auto& alwaysIgnore = common::FailureManagementPolicy::ALWAYS_IGNORE_FAILURE_POLICY;
    const auto& succeed = InvalidCertManagementPolicy::SILENTLY_SUCCEED_POLICY;
    const Case cases[] = {
        {"no policy", nullptr, nullptr, true, {S::CN_NO_MATCH}, CertResult::FAILURE, {S::CN_NO_MATCH}, 0},
        {"silently succeed", succeed, nullptr, true, {S::CN_NO_MATCH}, CertResult::SUCCESS, {S::VALID}, 0},
        {"silently succeed, revoked",
         succeed,
         nullptr,
         true,
         {S::INVALID_REVOKED},
         CertResult::FAILURE,
         {S::INVALID_REVOKED},
         0},
        {"silently fail",
         InvalidCertManagementPolicy::SILENTLY_FAIL_POLICY,
         nullptr,
         true,
         {S::EXPIRED},
         CertResult::FAILURE,
         {S::EXPIRED},
         0},
        {"prompt without listener",
         promptUser(),
         nullptr,
         false,
         {S::EXPIRED},
         CertResult::POLICY_NOT_ENFORCED_ERROR,
         {S::EXPIRED},
         0},
        {"prompt without listener, failure ignored",
         promptUser(),
         alwaysIgnore,
         false,
         {S::EXPIRED},
         CertResult::SUCCESS,
         {S::EXPIRED},
         0},
        {"prompt without listener, failure ignored, revoked",
         promptUser(),
         alwaysIgnore,
         false,
         {S::INVALID_REVOKED},
         CertResult::FAILURE,
         {S::INVALID_REVOKED},
         0},
        {"notify and fail", notifyAndFail(), nullptr, true, {S::EXPIRED}, CertResult::FAILURE, {S::EXPIRED}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Policies stay with the handler, so a new one keeps those of the previous case from
        // applying.
        handler = PlatformVerificationHandler::create();
        const auto listener = c.listener ? registerListener() : nullptr;
        if (c.policy) {
            handler->addPolicy(c.policy);
        }
        if (c.failureManagement) {
            handler->addPolicy(c.failureManagement);
        }
        const CertResult result = verify(failed(c.statuses));
        EXPECT_EQ(result.result, c.result);
        EXPECT_EQ(result.invalidReason, c.finalStatuses);
        // A success has to be consistent throughout: the identifier, key usage and key strength
        // results must agree with it. The matched id is the reference identifier, not the display
        // name "Alpha".
        if (result.result == CertResult::SUCCESS) {
            EXPECT_EQ(result.identifierValidation.result, CertIdentifierStatus::SUCCESS);
            EXPECT_EQ(result.identifierValidation.matchedId, "ref.alpha.test");
            EXPECT_EQ(result.keyUsageResult, CertKeyUsageResult::SUCCESS);
            EXPECT_EQ(result.keyStrengthResult, CertKeyStrengthResult::SUCCESS);
        }
        if (listener) {
            // An assertion rather than an expectation, because the lines below index into the list
            // and must not run if it is shorter.
            ASSERT_EQ(listener->reports().size(), c.reports);
            if (c.reports > 0) {
                EXPECT_EQ(listener->reports()[0].leafCertificate, "LEAF PEM");
                EXPECT_EQ(listener->reports()[0].certificateChain, std::vector<std::string>{"ISSUER PEM"});
                // The data's common name is empty, and the host is shown "Unknown" instead.
                EXPECT_EQ(listener->prompts()[0].commonName, "Unknown");
            }
        }
    }
}

// Neither a cached acceptance that names INVALID_REVOKED nor a policy ignoring failures may let a
// revoked certificate through, on either path.
TEST_F(PlatformVerificationHandlerTest, AnEarlierAcceptanceDoesNotPassARevokedCertificate) {
    auto listener = registerListener();
    handler->addPolicy(promptUser());
    handler->addPolicy(common::FailureManagementPolicy::ALWAYS_IGNORE_FAILURE_POLICY);
    CertificateValidityCache::addAcceptedInvalidCertificate(test::kFingerprint, {S::EXPIRED, S::INVALID_REVOKED});

    EXPECT_EQ(verify(failed({S::EXPIRED, S::INVALID_REVOKED})).result, CertResult::FAILURE);
    const auto [result, id] = verifyAsync(failed({S::EXPIRED, S::INVALID_REVOKED}), nullptr);
    EXPECT_EQ(result.result, CertResult::FAILURE);
    // The outcome is already settled, so no request is opened and the missing listener does not
    // matter.
    EXPECT_EQ(id, 0u) << "nothing to ask the user";
    EXPECT_EQ(listener->promptCount(), 0u);
    // The same cache entry still accepts EXPIRED by itself, so it is the revocation that blocks
    // the calls above, not a lack of acceptance.
    EXPECT_EQ(verify(failed({S::EXPIRED})).result, CertResult::SUCCESS) << "the acceptance still covers the rest";
}

// Runs through the situations that need no answer from the user. The steps build on each other:
// the same handler is kept, and each policy added takes over from the one before.
TEST_F(PlatformVerificationHandlerTest, AsynchronousHandlingAnswersAtOnceUnlessTheUserMustBeAsked) {
    auto promptListener = registerListener();
    auto listener = std::make_shared<RecordingVerificationListener>();

    CertResult valid;
    valid.result = CertResult::SUCCESS;
    auto [result, id] = verifyAsync(valid, listener);
    EXPECT_EQ(id, 0u);
    // A valid result skips the policies, so even its default NO_MATCH_FOUND is left as it was.
    EXPECT_EQ(result.identifierValidation.result, CertIdentifierStatus::NO_MATCH_FOUND) << "returned unchanged";

    handler->addPolicy(InvalidCertManagementPolicy::SILENTLY_SUCCEED_POLICY);
    std::tie(result, id) = verifyAsync(failed({S::EXPIRED}), listener);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(result.result, CertResult::SUCCESS);
    EXPECT_EQ(result.invalidReason, CertStatusSet{S::VALID});

    handler->addPolicy(notifyAndFail());
    std::tie(result, id) = verifyAsync(failed({S::EXPIRED}), listener);
    // Notifying opens no request, as no reply is expected; the report is made and the failure
    // returned at once.
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(result.result, CertResult::FAILURE);
    EXPECT_EQ(promptListener->reports().size(), 1u);

    handler->addPolicy(promptUser());
    // Emptied first, so the entry added next is the only one that can decide.
    CertificateValidityCache::clear();
    CertificateValidityCache::addAcceptedInvalidCertificate(test::kFingerprint, {S::EXPIRED});
    std::tie(result, id) = verifyAsync(failed({S::EXPIRED}), listener);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(result.result, CertResult::SUCCESS);
    // Success from the cache leaves the reasons empty, unlike silent success above, which sets
    // VALID.
    EXPECT_TRUE(result.invalidReason.empty());
    EXPECT_EQ(result.identifierValidation.matchedId, "ref.alpha.test");

    CertificateValidityCache::clear();
    CertificateValidityCache::addRejectedInvalidCertificate(test::kFingerprint, {S::EXPIRED});
    std::tie(result, id) = verifyAsync(failed({S::EXPIRED}), listener);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(result.result, CertResult::FAILURE);
    // A cached rejection also fails without a prompt, yet the host is still told: the count goes
    // from 1 to 2.
    EXPECT_EQ(promptListener->reports().size(), 2u);
    // The listener is meant for pending requests only. Each call here returned id 0, so it must
    // not have been called.
    EXPECT_TRUE(listener->results().empty());
}

TEST_F(PlatformVerificationHandlerTest, APromptingRequestReportsOnceUnderItsId) {
    auto promptListener = registerListener();
    // Must be in place before the request starts. It accepts only if the display name reached the
    // prompt; otherwise the request stays unanswered and the wait below fails.
    promptListener->onPrompt = [](const InvalidCertPromptRequest& request) {
        if (request.identifierToDisplay == "Alpha") {
            Manager::getInstance()->acceptInvalidCert(request.fingerprint,
                                                      {Manager::AcceptanceOptions::ACCEPT_FOR_SESSION});
        }
    };
    handler->addPolicy(promptUser());
    auto listener = std::make_shared<RecordingVerificationListener>();

    const auto [result, id] = verifyAsync(failed({S::EXPIRED}), listener);
    EXPECT_GE(id, 1u);
    // The caller gets a failure for now, so code that ignores the id does not treat an undecided
    // certificate as accepted.
    EXPECT_EQ(result.result, CertResult::FAILURE) << "the instant result, until the user has answered";
    // The answer can come after the call has returned, so the test polls for it instead of
    // checking at once.
    ASSERT_TRUE(vyn::test::waitUntil([&] { return listener->results().size() == 1; }));
    const auto [reportedId, final] = listener->results()[0];
    // The id is what ties a later answer to the call that caused it.
    EXPECT_EQ(reportedId, id);
    EXPECT_EQ(final.result, CertResult::SUCCESS);
    EXPECT_EQ(final.invalidReason, CertStatusSet{S::VALID});

    // Handled from the cache now, so no second request.
    EXPECT_EQ(verifyAsync(failed({S::EXPIRED}), listener).second, 0u);
    // The second call was settled by the acceptance, so the listener still holds just the first
    // answer.
    EXPECT_EQ(listener->results().size(), 1u);
}

// An exception from the host's callback must not lose the request, or the caller would wait for
// ever. It is answered under its own id, as a failure.
TEST_F(PlatformVerificationHandlerTest, AHostThatThrowsStillGetsItsRequestAnswered) {
    auto promptListener = registerListener();
    promptListener->onPrompt = [](const InvalidCertPromptRequest&) { throw std::runtime_error("host failure"); };
    handler->addPolicy(promptUser());
    auto listener = std::make_shared<RecordingVerificationListener>();

    const auto [result, id] = verifyAsync(failed({S::EXPIRED}), listener);
    ASSERT_TRUE(vyn::test::waitUntil([&] { return listener->results().size() == 1; }));
    EXPECT_EQ(listener->results()[0].first, id);
    EXPECT_EQ(listener->results()[0].second.result, CertResult::FAILURE);
}

// Zero stands for "no request" in the asynchronous calls, so the counter has to skip it when it
// wraps: UINT32_MAX is followed by 1, not 0.
TEST(CertificateRequestIdTest, IdsGrowByOneAndNeverHandOutZero) {
    // Starts just below the limit, so two calls reach the largest value and the third shows the
    // wrap.
    testing::setNextRequestId(UINT32_MAX - 1);
    EXPECT_EQ(CertificateAsyncTask::generateRequestId(), UINT32_MAX - 1);
    EXPECT_EQ(CertificateAsyncTask::generateRequestId(), UINT32_MAX);
    EXPECT_EQ(CertificateAsyncTask::generateRequestId(), 1u);
    EXPECT_EQ(CertificateAsyncTask::generateRequestId(), 2u);
}

}  // namespace
}  // namespace vyn::cert
