#include "platform/curl/CurlOption.h"

#include <string>

#include <gtest/gtest.h>

#include "framework/util/CHandle.h"
#include "support/LogCapture.h"

namespace vyn::platform {
namespace {

using CurlPtr = CHandle<CURL, curl_easy_cleanup>;

TEST(CurlOption, ARefusedOptionShowsInTheLogByNameAndAnAcceptedOneDoesNot) {
    const CurlPtr handle(curl_easy_init());
    ASSERT_TRUE(handle);
    struct Case {
        CURLoption option;
        long value;
        CURLcode code;
        std::string logged;  // empty: nothing
    };
    const Case cases[] = {
        {CURLOPT_TIMEOUT_MS, 5000L, CURLE_OK, ""},
        {CURLOPT_SSLVERSION, 999L, CURLE_BAD_FUNCTION_ARGUMENT, "libcurl refused the option CURLOPT_SSLVERSION: 43 "},
        {static_cast<CURLoption>(19999), 1L, CURLE_UNKNOWN_OPTION, "libcurl refused the option 19999: 48 "},
    };
    for (const Case& c : cases) {
        vyn::test::LogCapture log(VYN_LOG_LEVEL_WARNING);
        EXPECT_EQ(setCurlOption(handle.get(), c.option, c.value), c.code) << c.option;
        const auto lines = log.lines();
        if (c.logged.empty()) {
            EXPECT_TRUE(lines.empty()) << log.text();
        } else {
            ASSERT_EQ(lines.size(), 1u) << log.text();
            EXPECT_EQ(lines[0].message.rfind(c.logged, 0), 0u) << lines[0].message;
        }
    }
}

}  // namespace
}  // namespace vyn::platform
