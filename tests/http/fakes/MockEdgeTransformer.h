#pragma once

#include <gmock/gmock.h>

#include "vyn/http/EdgeTransformer.h"

namespace vyn::http::test {

class MockEdgeTransformer : public EdgeTransformer {
public:
    using Result = TransformRequestResult::Result;

    /// Every rewriting succeeds unless a test says otherwise.
    MockEdgeTransformer() {
        using ::testing::_;
        using ::testing::Return;
        ON_CALL(*this, transformRequest(_)).WillByDefault(Return(TransformRequestResult::SUCCESS));
        ON_CALL(*this, transformRequestUsingRequestOAuthToken(_))
            .WillByDefault(Return(TransformRequestResult::SUCCESS));
        ON_CALL(*this, transformRequestUsingXEdgeAuth(_)).WillByDefault(Return(TransformRequestResult::SUCCESS));
        ON_CALL(*this, transformRequestUsingEdgeTokenAndSelvoCookie(_))
            .WillByDefault(Return(TransformRequestResult::SUCCESS));
        ON_CALL(*this, removeTransformedCookies(_, _)).WillByDefault(Return(TransformRequestResult::SUCCESS));
    }

    MOCK_METHOD(Result, transformRequest, (std::shared_ptr<HttpRequestData>), (override));
    MOCK_METHOD(Result, transformRequestUsingRequestOAuthToken, (std::shared_ptr<HttpRequestData>), (override));
    MOCK_METHOD(Result, transformRequestUsingXEdgeAuth, (std::shared_ptr<HttpRequestData>), (override));
    MOCK_METHOD(Result, transformRequestUsingEdgeTokenAndSelvoCookie, (std::shared_ptr<HttpRequestData>), (override));
    MOCK_METHOD(Result, removeTransformedCookies, (Response&, const std::string&), (override));
    MOCK_METHOD(bool, isRequestTransformed, (const RequestWrapper&), (const, override));
};

}  // namespace vyn::http::test
