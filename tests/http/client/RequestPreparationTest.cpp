#include "http/client/RequestPreparation.h"

#include <gtest/gtest.h>

#include "http/transfer/HttpRequestData.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "vyn/http/HttpRequestOptions.h"
#include "vyn/http/Request.h"

namespace vyn::http {
namespace {

TEST(RequestPreparation, TheUserAgentIsAddedOnlyWhereTheFirstSuchHeaderHasNoValue) {
    const std::string agent = QIVCoreUtils::SystemUtils::getHttpUserAgent();
    const struct {
        const char* what;
        std::shared_ptr<HeaderList> given;
        HeaderList expected;
    } cases[] = {
        {"no list at all", nullptr, {{"User-Agent", agent}}},
        {"an empty list", std::make_shared<HeaderList>(), {{"User-Agent", agent}}},
        {"another header", std::make_shared<HeaderList>(HeaderList{{"A", "1"}}), {{"A", "1"}, {"User-Agent", agent}}},
        {"one in lower case",
         std::make_shared<HeaderList>(HeaderList{{"user-agent", "mine"}}),
         {{"user-agent", "mine"}}},
        {"an empty one, then another",
         std::make_shared<HeaderList>(HeaderList{{"User-Agent", ""}, {"USER-AGENT", ""}}),
         {{"User-Agent", agent}, {"USER-AGENT", ""}}},
    };
    for (const auto& c : cases) {
        auto request = std::make_shared<Request>("http://h/");
        request->getOptions()->headers = c.given;
        HttpRequestData data(request, nullptr);
        setUserAgentToRequestData(data);
        // A second preparation of the same request finds the header it left.
        setUserAgentToRequestData(data);
        ASSERT_TRUE(request->getOptions()->headers) << c.what;
        EXPECT_EQ(*request->getOptions()->headers, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace vyn::http
