#include "vyn/http/EdgePolicy.h"

#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "http/fakes/FakeEdgeState.h"
#include "http/fakes/MockEdgeTransformer.h"
#include "http/transfer/HttpRequestData.h"

namespace vyn::http {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using Transform = EdgeTransformer::TransformRequestResult;
using Result = common::Policy::PolicyEnforcingResult;

const EdgePolicy& policy(const std::shared_ptr<common::Policy>& constant) {
    return dynamic_cast<const EdgePolicy&>(*constant);
}

class EdgePolicyTest : public ::testing::Test {
protected:
    std::shared_ptr<HttpRequestData> data_ =
        std::make_shared<HttpRequestData>(std::make_shared<Request>("https://h/"), nullptr);
    std::shared_ptr<NiceMock<test::MockEdgeTransformer>> transformer_ =
        std::make_shared<NiceMock<test::MockEdgeTransformer>>();
};

TEST_F(EdgePolicyTest, ConstantsAndNames) {
    const struct {
        const std::shared_ptr<common::Policy>& constant;
        EdgePolicy::PolicyValue::Value value;
        const char* name;
    } cases[] = {
        {EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY, EdgePolicy::PolicyValue::USE_IF_REQUIRED, "USE_IF_REQUIRED"},
        {EdgePolicy::NEVER_USE_EDGE_POLICY, EdgePolicy::PolicyValue::NEVER_USE, "NEVER_USE"},
        {EdgePolicy::ALWAYS_USE_EDGE_POLICY, EdgePolicy::PolicyValue::ALWAYS_USE, "ALWAYS_USE"},
        {EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN_POLICY,
         EdgePolicy::PolicyValue::USE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN,
         "USE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN"},
        {EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH_POLICY,
         EdgePolicy::PolicyValue::USE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH,
         "USE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH"},
        {EdgePolicy::USE_EDGE_IF_REQUIRED_AUTHENTICATE_EDGE_TOKEN_AND_SELVO_COOKIE_POLICY,
         EdgePolicy::PolicyValue::USE_IF_REQUIRED_AUTHENTICATE_WITH_EDGE_TOKEN_AND_SELVO_COOKIE,
         "USE_IF_REQUIRED_AUTHENTICATE_WITH_EDGE_TOKEN_AND_SELVO_COOKIE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.constant->getNature(), common::Policy::PolicyNature::EDGE_USAGE);
        EXPECT_EQ(c.constant->getFailureClass(), common::Policy::PolicyFailureClass::SOFT_FAILURE);
        EXPECT_TRUE(c.constant->isInputIndependent());
        EXPECT_EQ(policy(c.constant).getValue(), c.value);
        EXPECT_EQ(c.constant->getName(), c.name);
        std::ostringstream printed;
        printed << policy(c.constant);
        EXPECT_EQ(printed.str(), c.name);
    }
    EdgePolicy unknown(static_cast<EdgePolicy::PolicyValue::Value>(7));
    EXPECT_EQ(unknown.getName(), "7");
    EXPECT_FALSE(unknown.verifyEnforceability());
    EXPECT_TRUE(EdgePolicy::NEVER_USE_EDGE_POLICY->equals(EdgePolicy(EdgePolicy::PolicyValue::NEVER_USE)));
    EXPECT_FALSE(EdgePolicy::NEVER_USE_EDGE_POLICY->equals(*EdgePolicy::ALWAYS_USE_EDGE_POLICY));
}

TEST_F(EdgePolicyTest, NeverUseNeedsNoEdgeState) {
    // No edge state is installed: any read would throw.
    EXPECT_CALL(*transformer_, isRequestTransformed(_)).WillOnce(Return(false));
    EXPECT_CALL(*transformer_, transformRequest(_)).Times(0);
    EXPECT_CALL(*transformer_, removeTransformedCookies(_, _)).Times(0);
    const auto& never = policy(EdgePolicy::NEVER_USE_EDGE_POLICY);
    EXPECT_EQ(never.enforce(data_, transformer_), Result::SUCCESS);
    Response response;
    EXPECT_EQ(never.enforce(response, "https://h/", transformer_), Result::SUCCESS);
}

TEST_F(EdgePolicyTest, EdgeStateErrorsReachTheCaller) {
    EXPECT_THROW(policy(EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY).verifyEnforceability(), std::logic_error);
    EXPECT_THROW(policy(EdgePolicy::ALWAYS_USE_EDGE_POLICY).enforce(data_, transformer_), std::logic_error);
}

TEST_F(EdgePolicyTest, RequestSideChoosesTheRoadAndTheRewriting) {
    using V = EdgePolicy::PolicyValue;
    enum Call { NONE, DEFAULT, OAUTH, XEDGE, TOKEN };
    const struct {
        V::Value value;
        bool internal;
        bool edge;
        Result::EnforcingResult expected;
        Call call;
    } cases[] = {
        {V::ALWAYS_USE, true, false, Result::NOT_ENFORCEABLE, NONE},
        {V::ALWAYS_USE, true, true, Result::SUCCESS, DEFAULT},
        {V::USE_IF_REQUIRED, true, false, Result::SUCCESS, NONE},
        {V::USE_IF_REQUIRED, false, true, Result::SUCCESS, DEFAULT},
        {V::USE_IF_REQUIRED, false, false, Result::NOT_ENFORCEABLE, NONE},
        {V::USE_IF_REQUIRED_AUTHENTICATE_WITH_REQUEST_OAUTH_TOKEN, false, true, Result::SUCCESS, OAUTH},
        {V::USE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH, true, true, Result::SUCCESS, NONE},
        {V::USE_IF_REQUIRED_AUTHENTICATE_WITH_X_EDGE_AUTH, false, true, Result::SUCCESS, XEDGE},
        {V::USE_IF_REQUIRED_AUTHENTICATE_WITH_EDGE_TOKEN_AND_SELVO_COOKIE, true, true, Result::SUCCESS, NONE},
        {V::USE_IF_REQUIRED_AUTHENTICATE_WITH_EDGE_TOKEN_AND_SELVO_COOKIE, false, true, Result::SUCCESS, TOKEN},
    };
    for (const auto& c : cases) {
        test::FakeEdgeState state;
        state.internal = c.internal;
        state.edge = c.edge;
        auto transformer = std::make_shared<NiceMock<test::MockEdgeTransformer>>();
        EXPECT_CALL(*transformer, transformRequest(_)).Times(c.call == DEFAULT);
        EXPECT_CALL(*transformer, transformRequestUsingRequestOAuthToken(_)).Times(c.call == OAUTH);
        EXPECT_CALL(*transformer, transformRequestUsingXEdgeAuth(_)).Times(c.call == XEDGE);
        EXPECT_CALL(*transformer, transformRequestUsingEdgeTokenAndSelvoCookie(_)).Times(c.call == TOKEN);
        EXPECT_EQ(EdgePolicy(c.value).enforce(data_, transformer), c.expected) << c.value;
        ::testing::Mock::VerifyAndClearExpectations(transformer.get());
    }
}

TEST_F(EdgePolicyTest, TransformedRequestIsNotRewrittenAgain) {
    test::FakeEdgeState state;
    state.edge = true;
    EXPECT_CALL(*transformer_, isRequestTransformed(_)).WillRepeatedly(Return(true));
    EXPECT_CALL(*transformer_, transformRequest(_)).Times(0);
    for (std::uint32_t value = 0; value <= 5; ++value) {
        EXPECT_EQ(EdgePolicy(static_cast<EdgePolicy::PolicyValue::Value>(value)).enforce(data_, transformer_),
                  Result::SUCCESS)
            << value;
    }
}

TEST_F(EdgePolicyTest, FailedRewritingIsStoredInTheRequestData) {
    test::FakeEdgeState state;
    state.edge = true;
    EXPECT_CALL(*transformer_, transformRequest(_)).WillOnce(Return(Transform::EDGE_AUTHENTICATION_FAILED));
    EXPECT_EQ(policy(EdgePolicy::ALWAYS_USE_EDGE_POLICY).enforce(data_, transformer_), Result::ENFORCING_FAILURE);
    EXPECT_EQ(data_->transformResult, Transform::EDGE_AUTHENTICATION_FAILED);
}

TEST_F(EdgePolicyTest, ResponseSideRemovesEdgeCookiesOnlyWhenTheEdgeWasUsed) {
    test::FakeEdgeState state;
    state.edge = true;
    Response response;
    state.internal = true;
    EXPECT_CALL(*transformer_, removeTransformedCookies(_, _)).Times(0);
    EXPECT_EQ(policy(EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY).enforce(response, "https://h/", transformer_),
              Result::SUCCESS);
    ::testing::Mock::VerifyAndClearExpectations(transformer_.get());

    state.internal = false;
    EXPECT_CALL(*transformer_, isRequestTransformed(_)).Times(0);
    EXPECT_CALL(*transformer_, removeTransformedCookies(_, "https://h/"))
        .WillOnce(Return(Transform::SUCCESS))
        .WillOnce(Return(Transform::UNKNOWN));
    EXPECT_EQ(policy(EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY).enforce(response, "https://h/", transformer_),
              Result::SUCCESS);
    EXPECT_EQ(policy(EdgePolicy::ALWAYS_USE_EDGE_POLICY).enforce(response, "https://h/", transformer_),
              Result::ENFORCING_FAILURE);
    state.edge = false;
    EXPECT_EQ(policy(EdgePolicy::ALWAYS_USE_EDGE_POLICY).enforce(response, "https://h/", transformer_),
              Result::NOT_ENFORCEABLE);
}

}  // namespace
}  // namespace vyn::http
