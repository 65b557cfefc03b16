#include "common/fips/FipsUtils.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace vyn::common {
namespace {

TEST(FipsUtils, FollowsOpenSslUnlessOverridden) {
    EXPECT_EQ(FipsUtils::isFipsEnabled(), EVP_default_properties_is_fips_enabled(nullptr) != 0);
    testing::overrideFipsMode(true);
    EXPECT_TRUE(FipsUtils::isFipsEnabled());
    testing::overrideFipsMode(false);
    EXPECT_FALSE(FipsUtils::isFipsEnabled());
    testing::overrideFipsMode(std::nullopt);
    EXPECT_EQ(FipsUtils::isFipsEnabled(), EVP_default_properties_is_fips_enabled(nullptr) != 0);
}

}  // namespace
}  // namespace vyn::common
