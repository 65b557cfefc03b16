/*
 * Turns the code libcurl ends a transfer with into the library's result, logging both, and tells
 * which codes count as a failure on the server's side. The two switches are independent, so a code
 * may be listed in one and fall to the default in the other; a change to one calls for a look at
 * the other.
 */
#include "vyn/http/CurlAnswerEvaluator.h"

#include "common/fips/FipsUtils.h"
#include "http/transfer/HttpRequestData.h"
#include "platform/logger/Log.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

// CURLE_OK speaks of the transfer and not of the HTTP status: without CURLOPT_FAILONERROR, a 404
// answer ends as SUCCESS. The default takes every code not listed, including one that a newer
// libcurl adds.
HttpClientResult::Result resultOf(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return HttpClientResult::SUCCESS;
        case CURLE_URL_MALFORMAT:
            return HttpClientResult::URL_FORMAT_ERROR;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpClientResult::UNRESOLVED_PROXY_ERROR;
        case CURLE_COULDNT_RESOLVE_HOST:
            return HttpClientResult::UNRESOLVED_HOST_ERROR;
        case CURLE_COULDNT_CONNECT:
            return HttpClientResult::HOST_UNREACHABLE_ERROR;
        case CURLE_WRITE_ERROR:
            return HttpClientResult::FILE_WRITE_ERROR;
        case CURLE_READ_ERROR:
            return HttpClientResult::READ_ERROR;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpClientResult::CONNECTION_TIMEOUT_ERROR;
        // TLS failures in setup, handshake and shutdown share one result, while a refused peer
        // certificate and a client certificate problem keep their own below.
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CIPHER:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return HttpClientResult::SSL_CONNECTION_ERROR;
        case CURLE_FILE_COULDNT_READ_FILE:
            return HttpClientResult::FILE_READ_ERROR;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpClientResult::REQUEST_CANCELLED;
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpClientResult::TOO_MANY_REDIRECTS_ERROR;
        case CURLE_SSL_CERTPROBLEM:
            return HttpClientResult::CLIENT_CERTIFICATE_ERROR;
        case CURLE_PEER_FAILED_VERIFICATION:
            return HttpClientResult::CERTIFICATE_VALIDATION_ERROR;
        default:
            return HttpClientResult::UNKNOWN_ERROR;
    }
}

}  // namespace

CurlAnswerEvaluator::~CurlAnswerEvaluator() = default;

// Of the TLS codes, only a failed handshake and a refused peer certificate count; a client
// certificate problem, a malformed URL and a cancelled request do not. CURLE_REMOTE_DISK_FULL
// counts, although curlCodeToResult gives UNKNOWN_ERROR for it.
bool CurlAnswerEvaluator::representServerFailure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_WRITE_ERROR:
        case CURLE_READ_ERROR:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_REMOTE_DISK_FULL:
            return true;
        default:
            return false;
    }
}

HttpClientResult::Result CurlAnswerEvaluator::curlCodeToResult(CURLcode code, HttpRequestData* requestData) {
    const HttpClientResult::Result result = resultOf(code);
    // The request data serves the log line alone; when it is null the id is left empty.
    VYN_LOG_INFO(kLogger) << "Request " << (requestData != nullptr ? requestData->formattedRequestID() : "")
                          << " got curlCode=[" << static_cast<int>(code) << "] HttpClientResult=[" << result << "]"
                          << " fips enabled=[" << (common::FipsUtils::isFipsEnabled() ? "true" : "false") << "]";
    return result;
}

}  // namespace vyn::http
