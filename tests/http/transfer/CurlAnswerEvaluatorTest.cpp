/*
 * Pins how libcurl result codes become client results, and which of those codes count against the
 * server. The two answers come from separate methods and are checked side by side for each code,
 * since one result can go with either verdict.
 */
#include "vyn/http/CurlAnswerEvaluator.h"

#include <gtest/gtest.h>

#include "http/transfer/HttpRequestData.h"
#include "support/LogCapture.h"

namespace vyn::http {
namespace {

TEST(CurlAnswerEvaluator, MapsCodesToResults) {
    const struct {
        int code;
        HttpClientResult::Result result;
        // Not derivable from the result: 35, 59 and 80 all give SSL_CONNECTION_ERROR, but only 35
        // counts as a server failure, and 70 and 81 differ in the same way under UNKNOWN_ERROR.
        bool serverFailure;
    } cases[] = {
        {0, HttpClientResult::SUCCESS, false},
        {3, HttpClientResult::URL_FORMAT_ERROR, false},
        {5, HttpClientResult::UNRESOLVED_PROXY_ERROR, true},
        {6, HttpClientResult::UNRESOLVED_HOST_ERROR, true},
        {7, HttpClientResult::HOST_UNREACHABLE_ERROR, true},
        {23, HttpClientResult::FILE_WRITE_ERROR, true},
        {26, HttpClientResult::READ_ERROR, true},
        {28, HttpClientResult::CONNECTION_TIMEOUT_ERROR, true},
        {35, HttpClientResult::SSL_CONNECTION_ERROR, true},
        {59, HttpClientResult::SSL_CONNECTION_ERROR, false},
        {80, HttpClientResult::SSL_CONNECTION_ERROR, false},
        {37, HttpClientResult::FILE_READ_ERROR, false},
        {42, HttpClientResult::REQUEST_CANCELLED, false},
        {47, HttpClientResult::TOO_MANY_REDIRECTS_ERROR, false},
        {56, HttpClientResult::UNKNOWN_ERROR, false},
        {58, HttpClientResult::CLIENT_CERTIFICATE_ERROR, false},
        {60, HttpClientResult::CERTIFICATE_VALIDATION_ERROR, true},
        {70, HttpClientResult::UNKNOWN_ERROR, true},
        {81, HttpClientResult::UNKNOWN_ERROR, false},
    };
    CurlAnswerEvaluator evaluator;
    for (const auto& c : cases) {
        const auto code = static_cast<CURLcode>(c.code);
        // Passes no request data, so the mapping has to work without a request to name in the log.
        EXPECT_EQ(evaluator.curlCodeToResult(code, nullptr), c.result) << c.code;
        EXPECT_EQ(evaluator.representServerFailure(code), c.serverFailure) << c.code;
    }
}

TEST(CurlAnswerEvaluator, LogsTheMappingUnderTheRequestId) {
    HttpRequestData data(std::make_shared<Request>("https://h/"), nullptr);
    test::LogCapture capture;
    // CURLE_TOO_MANY_REDIRECTS is 47, the first number expected in the log; 22 is the numeric
    // value of the mapped result.
    CurlAnswerEvaluator().curlCodeToResult(CURLE_TOO_MANY_REDIRECTS, &data);
    // The expected text stops at the open bracket, so the test holds whichever FIPS state is
    // logged.
    EXPECT_TRUE(capture.contains("Request " + data.formattedRequestID() +
                                 " got curlCode=[47] HttpClientResult=[22] fips enabled=["))
        << capture.text();
}

}  // namespace
}  // namespace vyn::http
