#include <sstream>

#include <gtest/gtest.h>

#include "vyn/http/EdgeTransformer.h"
#include "vyn/http/HttpClientError.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/IdentityMatchModel.h"

namespace vyn::http {
namespace {

template <class T>
std::string printed(T value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

TEST(ResultCodes, ResultPrintsNamesAndBareNumbers) {
    const struct {
        std::uint32_t value;
        const char* text;
    } cases[] = {
        {0, "SUCCESS"},
        {10, "COULDNT_RESOLVE_PROXY_ERROR"},
        {11, "11"},
        {12, "POLICY_NOT_ENFORCED_ERROR"},
        {21, "URL_FORMAT_ERROR"},
        {22, "22"},
        {23, "UNKNOWN_ERROR"},
        {24, "24"},
        {static_cast<std::uint32_t>(-1), "4294967295"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printed(static_cast<HttpClientResult::Result>(c.value)), c.text) << c.value;
    }
}

TEST(ResultCodes, ErrorPrintsNamesAndBareNumbers) {
    EXPECT_EQ(printed(HttpClientError::POLICY_NOT_ENFORCED_ERROR), "POLICY_NOT_ENFORCED_ERROR");
    EXPECT_EQ(printed(HttpClientError::UNKNOWN_ERROR), "UNKNOWN_ERROR");
    EXPECT_EQ(printed(static_cast<HttpClientError::Error>(11)), "11");
    EXPECT_EQ(printed(static_cast<HttpClientError::Error>(-1)), "4294967295");
}

TEST(ResultCodes, IdentityMatchModelWithoutNameWritesNothing) {
    std::ostringstream os;
    os << "using " << IdentityMatchModel::STRICT_MATCH << " / " << static_cast<IdentityMatchModel>(2) << " identity";
    EXPECT_EQ(os.str(), "using STRICT_MATCH /  identity");
    EXPECT_EQ(printed(IdentityMatchModel::SOFT_MATCH), "SOFT_MATCH");
}

TEST(ResultCodes, TransformResultPrintsUnexpectedForUnnamedValues) {
    using T = EdgeTransformer::TransformRequestResult;
    EXPECT_EQ(printed(T::UNKNOWN), "UNKNOWN");
    EXPECT_EQ(printed(T::EDGE_SSL_CONNECTION_ERROR), "EDGE_SSL_CONNECTION_ERROR");
    EXPECT_EQ(printed(T::EDGE_TOKEN_EXPIRED), "Unexpected value (5)");
    EXPECT_EQ(printed(T::EDGE_PROXY_TOKEN_EXPIRED), "Unexpected value (6)");
    EXPECT_EQ(printed(T::EDGE_DISABLED_BY_LUMO_POLICY), "Unexpected value (8)");
    EXPECT_EQ(printed(static_cast<T::Result>(10)), "Unexpected value (10)");
}

}  // namespace
}  // namespace vyn::http
