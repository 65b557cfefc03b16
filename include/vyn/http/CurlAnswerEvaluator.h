#pragma once

#include <curl/curl.h>

#include "vyn/framework/Export.h"
#include "vyn/http/HttpClientResult.h"

namespace vyn::http {

class HttpRequestData;

/// Turns the libcurl code of a finished transfer into the request's outcome, and decides which codes mean that the
/// server failed, so that the next failover URL is tried. A host may derive from it and install its own on a client.
///
/// Called on the thread that ran the transfer. The default keeps no state, so one instance may serve any thread.
class VYN_EXPORT CurlAnswerEvaluator {
public:
    CurlAnswerEvaluator() = default;
    virtual ~CurlAnswerEvaluator();

    /// True for failures to resolve, connect, read, write or complete the handshake, for a time-out and for a full
    /// remote disk.
    virtual bool representServerFailure(CURLcode code);
    /// Also logs the mapping under the request's id; `requestData` may be null.
    virtual HttpClientResult::Result curlCodeToResult(CURLcode code, HttpRequestData* requestData);
};

}  // namespace vyn::http
