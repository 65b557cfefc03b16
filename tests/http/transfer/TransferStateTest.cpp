// Failover switches, lending of the client's one handle, and the policies a request applies to it.
#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/curl/Transfer.h"
#include "support/WaitUntil.h"
#include "vyn/http/CommonCriteriaUsagePolicy.h"
#include "vyn/ip/IpFamilyPreferencePolicy.h"

namespace vyn::http {
namespace {

// libcurl is initialised before the first request is built, so each test can run alone or in any
// order.
std::shared_ptr<HttpRequestData> requestFor(const std::string& url) {
    vyn::test::initCurlOnce();
    return std::make_shared<HttpRequestData>(std::make_shared<Request>(url), nullptr);
}

// Reads the URL in the options, which moves with each failover, in contrast to requestWrapper.url,
// which keeps the first one.
std::string optionsUrl(const HttpRequestData& data) {
    return data.requestWrapper.request->getOptions()->url;
}

TEST(FailoverSwitchTest, RecordsEachAbandonedUrlWithItsResult) {
    auto data = requestFor("https://u1.test/");
    data->setFailoverUrls({"https://u2.test/", "https://u3.test/"});

    // Each switch takes the front of the list and files the URL it leaves with the result passed
    // in. So u1 is filed with the unreachable host, u2 with the timeout, and u3 is current at the
    // end.
    EXPECT_TRUE(data->switchToNextUrl(HttpClientResult::HOST_UNREACHABLE_ERROR));
    EXPECT_EQ(optionsUrl(*data), "https://u2.test/");
    EXPECT_TRUE(data->hasFailoverUrl());
    EXPECT_TRUE(data->switchToNextUrl(HttpClientResult::CONNECTION_TIMEOUT_ERROR));
    EXPECT_EQ(optionsUrl(*data), "https://u3.test/");
    EXPECT_FALSE(data->hasFailoverUrl());
    // With the list used up the switch fails and changes nothing: u3 stays current and is not
    // filed, which is why only two failures are found below.
    EXPECT_FALSE(data->switchToNextUrl(HttpClientResult::HOST_UNREACHABLE_ERROR));
    EXPECT_EQ(optionsUrl(*data), "https://u3.test/");

    const auto failed = data->getFailedUrlInfo();
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].url, "https://u1.test/");
    EXPECT_EQ(failed[0].result, HttpClientResult::HOST_UNREACHABLE_ERROR);
    EXPECT_EQ(failed[1].url, "https://u2.test/");
    EXPECT_EQ(failed[1].result, HttpClientResult::CONNECTION_TIMEOUT_ERROR);
    // The URL first asked for survives both switches.
    EXPECT_EQ(data->requestWrapper.url, "https://u1.test/");
}

TEST(FailoverSwitchTest, ACancelledRequestDoesNotFailOver) {
    auto data = requestFor("https://u1.test/");
    data->setFailoverUrls({"https://u2.test/"});
    // Cancelled while a URL is still waiting, so the refusal comes from the cancellation and not
    // from an empty list. The URL must not move and no failure may be filed.
    data->requestWrapper.request->cancel();
    EXPECT_FALSE(data->switchToNextUrl(HttpClientResult::HOST_UNREACHABLE_ERROR));
    EXPECT_EQ(optionsUrl(*data), "https://u1.test/");
    EXPECT_TRUE(data->getFailedUrlInfo().empty());
}

TEST(FailoverSwitchTest, AnotherHostForgetsWhatTheLastServerGaveButKeepsWhatTheOptionsGave) {
    const struct {
        const char* next;
        // The second URL differs from the first in letter case, port and path but still counts as
        // the same host, so what the last server gave is kept.
        bool hostChanges;
    } cases[] = {{"https://other.test/", true}, {"https://SAME.test:8443/x", false}};
    for (const auto& c : cases) {
        auto request = std::make_shared<Request>("https://same.test/");
        request->getOptions()->useProvidedIdentity = true;
        request->getOptions()->identities = {"given.test"};
        request->getOptions()->displayIdentifier = "shown.test";
        auto data = std::make_shared<HttpRequestData>(request, nullptr);
        // A reference into the data, so the checks after the switch see the changed identity and
        // not a copy.
        auto& identity = data->identityInformation;
        identity.sniName = "sni.test";
        identity.serverCurlFqdn = "same.test";
        // Added behind given.test, the entry from the options. On a change of host the switch has
        // to drop this one and keep the other.
        identity.customReferenceIdentifiers.emplace_back("sni.test");
        // The body belongs to the failed attempt and is cleared whether or not the host changes;
        // otherwise the next answer would be mixed with it.
        data->response.body = "from the failed attempt";
        data->setFailoverUrls({c.next});

        ASSERT_TRUE(data->switchToNextUrl(HttpClientResult::HOST_UNREACHABLE_ERROR));

        EXPECT_EQ(identity.identifierToDisplay, "shown.test") << c.next;
        EXPECT_EQ(identity.sniName, c.hostChanges ? "" : "sni.test") << c.next;
        EXPECT_EQ(identity.serverCurlFqdn, c.hostChanges ? "" : "same.test") << c.next;
        const std::vector<std::string> expected =
            c.hostChanges ? std::vector<std::string>{"given.test"} : std::vector<std::string>{"given.test", "sni.test"};
        EXPECT_EQ(identity.customReferenceIdentifiers, expected) << c.next;
        EXPECT_EQ(data->response.body, "") << c.next;
    }
}

TEST(FailoverSwitchTest, ForgetsIdentitiesThatAHandshakeDerived) {
    auto data = requestFor("https://a.test/");
    auto& identity = data->identityInformation;
    identity.identifierToDisplay = "a.test";
    // The two derived flags mark values worked out during a handshake rather than given by the
    // caller. With them set, the values are dropped even though the next URL has the same host.
    identity.identifierToDisplayDerived = true;
    identity.serverCurlFqdn = "a.test";
    identity.referenceIdentifiersDerived = true;
    identity.customReferenceIdentifiers = {"a.test"};
    data->setFailoverUrls({"https://a.test/again"});

    ASSERT_TRUE(data->switchToNextUrl(HttpClientResult::HOST_UNREACHABLE_ERROR));

    // The display name is cleared here but kept in the test above, where it came from the options.
    EXPECT_EQ(identity.identifierToDisplay, "");
    // The flag is reset with the value, so a display name set later is not taken for a derived
    // one.
    EXPECT_FALSE(identity.identifierToDisplayDerived);
    EXPECT_EQ(identity.serverCurlFqdn, "");
    EXPECT_TRUE(identity.customReferenceIdentifiers.empty());
}

TEST(LendingTest, OneHandleServesOneRequestAtATime) {
    const vyn::test::Transfer transfer;
    const auto& client = transfer.client();
    auto first = requestFor("http://a/");
    auto second = requestFor("http://b/");

    client->provideEasyCURLConnection(first);
    // A second owner of the lent handle, kept to compare identities later and to hold the handle
    // alive past the reset below.
    const auto lent = first->getCurlConnection();
    ASSERT_TRUE(lent);
    client->provideEasyCURLConnection(first);  // already holds one: no wait
    EXPECT_EQ(first->getCurlConnection(), lent);

    std::atomic<bool> borrowed{false};
    // Borrowing blocks while the handle is lent, so it runs on a thread of its own; on the test's
    // thread it would wait for a return that could never come.
    std::thread waiter([&] {
        client->provideEasyCURLConnection(second);
        borrowed = true;
    });
    // The short wait must run out: borrowed staying false for 100 ms shows that the second request
    // is held back.
    EXPECT_FALSE(vyn::test::waitUntil([&] { return borrowed.load(); }, std::chrono::milliseconds(100)));
    first->returnEasyCURLConnection();
    // A second return by the same request must do no harm, even if the handle has meanwhile gone
    // to the waiting one.
    first->returnEasyCURLConnection();
    EXPECT_TRUE(vyn::test::waitUntil([&] { return borrowed.load(); }));
    // Joined before the handle of the second request is read, so its borrowing is complete by
    // then.
    waiter.join();
    EXPECT_EQ(second->getCurlConnection(), lent);
    EXPECT_EQ(first->getCurlConnection(), nullptr);

    // Gives the client a new handle while the old one is still lent. The borrower keeps the old
    // handle, and the client no longer hands it out.
    client->resetEasyCURLConnection();
    EXPECT_NE(client->getEasyCURLConnection(), lent);
    EXPECT_NE(client->getEasyCURLConnection()->get(), nullptr);
    EXPECT_NE(second->getCurlConnection()->get(), nullptr) << "the old handle lives while it is lent";
}

TEST(LendingTest, ARequestDataGivesItsHandleBackWhenItGoes) {
    const vyn::test::Transfer transfer;
    {
        auto data = requestFor("http://a/");
        // The data is destroyed at the end of this block without an explicit return, so giving the
        // handle back is left to its destructor.
        transfer.client()->provideEasyCURLConnection(data);
    }
    auto next = requestFor("http://b/");
    transfer.client()->provideEasyCURLConnection(next);  // would wait for ever if the handle were still lent
    EXPECT_TRUE(next->getCurlConnection());
}

TEST(LendingTest, MultiClientDataLendsItsOwnHandleAndBreaksTheCycleOnReturn) {
    auto data = requestFor("http://a/");
    std::weak_ptr<HttpClientData> weak;
    {
        auto multi = MultiHttpClientData::build(nullptr, nullptr, data);
        weak = multi;
        // Takes no request, because this kind of client was built for one and lends its handle to
        // that one.
        multi->provideEasyCURLConnection();
        EXPECT_EQ(data->getCurlConnection(), multi->getEasyCURLConnection());
    }
    // The local pointer is gone, so only the chain from the data through its lent connection still
    // owns the client. Returning the connection cuts that chain and the client is destroyed at
    // once.
    EXPECT_FALSE(weak.expired()) << "the lent connection keeps its lender";
    data->returnEasyCURLConnection();
    EXPECT_TRUE(weak.expired());
}

TEST(PolicyEnforcementTest, AMissingPolicyIsNotAvailableAndAFailureStopsOnlyWhenItMayNotBeIgnored) {
    const vyn::test::Transfer transfer;
    auto data = requestFor("http://a/");
    // No policy has been set, which is reported differently from a policy that could not be
    // applied.
    EXPECT_EQ(data->enforceCommonCriteriaUsagePolicy(), HttpClientResult::POLICY_NOT_AVAILABLE_ERROR);
    EXPECT_EQ(data->enforceIpFamilyPreferencePolicy(), HttpClientResult::POLICY_NOT_AVAILABLE_ERROR);

    data->setCommonCriteriaUsagePolicy(
        std::make_shared<CommonCriteriaUsagePolicy>(CommonCriteriaUsagePolicyValue::DISABLE_COMMON_CRITERIA_POLICY));
    data->setCommonCriteriaUsageCanBeIgnored(false);
    // Without a lent handle the policy cannot be applied.
    EXPECT_EQ(data->enforceCommonCriteriaUsagePolicy(), HttpClientResult::POLICY_NOT_ENFORCED_ERROR);
    data->setCommonCriteriaUsageCanBeIgnored(true);
    // Still no handle, so the policy is no more applied than before; the flag only turns that
    // failure into SUCCESS.
    EXPECT_EQ(data->enforceCommonCriteriaUsagePolicy(), HttpClientResult::SUCCESS);

    transfer.client()->provideEasyCURLConnection(data);
    // Set back to false so that the last SUCCESS must come from applying the policy to the handle,
    // not from ignoring a failure.
    data->setCommonCriteriaUsageCanBeIgnored(false);
    EXPECT_EQ(data->enforceCommonCriteriaUsagePolicy(), HttpClientResult::SUCCESS);
}

TEST(ClientDataTest, InstallsTheHostsEvaluator) {
    class Strict : public CurlAnswerEvaluator {
    public:
        bool representServerFailure(CURLcode) override { return false; }
    };
    auto client = HttpClientData::build(nullptr, nullptr);
    // The client starts with an evaluator that counts a refused connection as a server failure, so
    // the false after the replacement can come only from Strict.
    EXPECT_TRUE(client->getCurlAnswerEvaluator()->representServerFailure(CURLE_COULDNT_CONNECT));
    client->setCurlAnswerEvaluator(std::make_shared<Strict>());
    EXPECT_FALSE(client->getCurlAnswerEvaluator()->representServerFailure(CURLE_COULDNT_CONNECT));
}

}  // namespace
}  // namespace vyn::http
