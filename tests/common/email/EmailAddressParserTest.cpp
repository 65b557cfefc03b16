#include "common/email/EmailAddressParser.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::common {
namespace {

TEST(EmailAddressParser, SplitsAtTheLastAt) {
    const struct {
        const char* address;
        const char* username;
        const char* domain;
        const char* warning;
    } cases[] = {
        {"u1@d1.d2", "u1", "d1.d2", nullptr},
        {"u1@x@d1", "u1@x", "d1", nullptr},
        {"u1@", "u1", "", nullptr},
        {"@d1", "", "d1", nullptr},
        {"a b@d1", "a b", "d1", nullptr},
        {"u1", "u1", "", "Malformed Email Address."},
        {"", "", "", "Email Address is blank."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
        const EmailAddressParser parser(c.address);
        EXPECT_EQ(parser.getUsername(), c.username);
        EXPECT_EQ(parser.getDomain(), c.domain);
        const auto lines = capture.lines();
        if (c.warning == nullptr) {
            EXPECT_TRUE(lines.empty()) << capture.text();
        } else {
            ASSERT_EQ(lines.size(), 1u) << capture.text();
            EXPECT_EQ(lines[0].message, c.warning);
            EXPECT_EQ(lines[0].logger, "vyn.common");
        }
    }
}

}  // namespace
}  // namespace vyn::common
