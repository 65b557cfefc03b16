#pragma once

#include "vyn/framework/Export.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/ProgressData.h"

namespace vyn::http {

struct Response;

/// The host's sink for the outcome of its requests.
///
/// Called on a thread of the client: the one that ran the transfer or, for a request refused or dropped before its
/// transfer, the one that refused or dropped it (each client's header says which). For one request at most one of
/// onResponse and onFailure is called: onResponse for a transfer that completed, whatever its HTTP status, onFailure
/// for every other outcome (REQUEST_LOST when a queued request was dropped before it ran). A call that blocks holds
/// that thread, and with it the client's handle, so a listener hands long work elsewhere.
class VYN_EXPORT HttpClientListener {
public:
    HttpClientListener() = default;

    virtual void onFailure(unsigned int requestId, HttpClientResult::Result result) = 0;
    virtual void onResponse(unsigned int requestId, Response& response) = 0;
    /// Called from inside the transfer; a slow listener slows the transfer.
    virtual void onProgress(unsigned int requestId, ProgressData progress) = 0;
    virtual ~HttpClientListener();
};

}  // namespace vyn::http
