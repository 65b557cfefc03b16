/*
 * Checks the state a request's data has right after construction, and how setting a failover list
 * resets it. Request ids, the identities for certificate checks and the name to display are
 * settled in the constructor from the request and its options, so the options have to be filled in
 * before the data is built.
 */
#include "http/transfer/HttpRequestData.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::http {
namespace {

// Sets the flag and the list separately, because the constructor has to handle a list without the
// flag and a flag without a list.
std::shared_ptr<Request> requestWithIdentities(bool use, std::vector<std::string> identities) {
    auto request = std::make_shared<Request>("https://h/");
    request->getOptions()->useProvidedIdentity = use;
    request->getOptions()->identities = std::move(identities);
    return request;
}

TEST(HttpRequestData, IdsAreConsecutiveAndFormatted) {
    HttpRequestData first(std::make_shared<Request>("https://h/"), nullptr);
    HttpRequestData second(std::make_shared<Request>("https://h/"), nullptr);
    // Ids come from one running count, so this holds only while no other request data is created
    // between the two.
    EXPECT_EQ(second.requestId, first.requestId + 1);
    EXPECT_EQ(first.formattedRequestID(), "#" + std::to_string(first.requestId));
    EXPECT_EQ(first.transformResult, EdgeTransformer::TransformRequestResult::UNKNOWN);
}

TEST(HttpRequestData, ProvidedIdentitiesOnlyWhenAskedAndNotEmpty) {
    test::LogCapture capture;
    HttpRequestData used(requestWithIdentities(true, {"a", "", "b"}), nullptr);
    // The empty entry is dropped with a log message and the others keep their order: a, "", b
    // becomes a, b.
    EXPECT_EQ(used.identityInformation.customReferenceIdentifiers, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(capture.contains("some of the provided identities are empty"));

    HttpRequestData ignored(requestWithIdentities(false, {"a"}), nullptr);
    EXPECT_TRUE(ignored.identityInformation.customReferenceIdentifiers.empty());

    // A set flag with nothing to use is only logged; construction still goes through.
    HttpRequestData none(requestWithIdentities(true, {}), nullptr);
    EXPECT_TRUE(capture.contains("useProvidedIdentity flag is set but empty identities vector is provided"));

    auto request = std::make_shared<Request>("https://h/");
    // These two options are copied without useProvidedIdentity being touched here, so they do not
    // hang on that flag.
    request->getOptions()->displayIdentifier = "shown";
    request->getOptions()->certIdentityValidationModel = IdentityMatchModel::STRICT_MATCH;
    HttpRequestData display(request, nullptr);
    EXPECT_EQ(display.identityInformation.identifierToDisplay, "shown");
    EXPECT_EQ(display.identityInformation.certIdentityValidationModel, IdentityMatchModel::STRICT_MATCH);
}

TEST(HttpRequestData, SettingFailoverUrlsForgetsAbandonedOnes) {
    HttpRequestData data(std::make_shared<Request>("https://u1/"), nullptr);
    EXPECT_FALSE(data.hasFailoverUrl());
    {
        PlainLock lock(data.failoverMutex);
        // Puts in a failure left from an earlier list, so that the emptiness checked below is the
        // work of setFailoverUrls.
        data.failedUrlInfo.push_back({"https://u0/", HttpClientResult::HOST_UNREACHABLE_ERROR});
    }
    data.setFailoverUrls({"https://u2/", "https://u3/"});
    EXPECT_TRUE(data.hasFailoverUrl());
    EXPECT_TRUE(data.getFailedUrlInfo().empty());
    PlainLock lock(data.failoverMutex);
    // The first URL given stays at the front, so it is the next to be tried.
    EXPECT_EQ(data.failoverUrls.front(), "https://u2/");
}

}  // namespace
}  // namespace vyn::http
