#pragma once

#include <memory>
#include <string>

#include "vyn/common/PolicyDriven.h"
#include "vyn/framework/Export.h"
#include "vyn/http/HttpClientError.h"
#include "vyn/http/HttpClientResult.h"

namespace vyn::http {

class Request;
struct Response;

/// Runs HTTP requests over one libcurl easy handle, either on the caller's thread or as tasks on the thread pool the
/// client was built with. Transfers of one client never overlap: each waits, without a time-out, until the handle
/// is free, so a synchronous execute waits behind the client's queued asynchronous transfers.
///
/// Asynchronous outcomes reach the request's HttpClientListener on the pool thread that ran the request, or
/// REQUEST_LOST on the thread that drops a request that never ran. Destroying the client neither cancels nor waits
/// for what it queued. Always held by std::shared_ptr.
class VYN_EXPORT BasicHttpClient : public common::PolicyDriven {
public:
    ~BasicHttpClient() override;

    /// Runs the request on this thread and fills `response`, also when the transfer failed. Blocks for the whole
    /// transfer, and while the host is asked for proxy credentials.
    virtual HttpClientResult::Result execute(std::shared_ptr<Request> request, Response& response) = 0;
    /// Queues the request and writes its id; the outcome goes to the request's listener.
    virtual HttpClientError::Error executeAsync(std::shared_ptr<Request> request, unsigned int& requestId) = 0;
    /// As executeAsync, with the answer's body written to `filePath`; the request's method becomes GET.
    virtual HttpClientError::Error downloadAsync(std::shared_ptr<Request> request, unsigned int& requestId,
                                                 const std::string& filePath) = 0;
    /// As executeAsync, with the body read from `filePath`; the request's method becomes PUT unless it is POST.
    virtual HttpClientError::Error uploadAsync(std::shared_ptr<Request> request, unsigned int& requestId,
                                               const std::string& filePath) = 0;

protected:
    BasicHttpClient(const std::set<std::shared_ptr<common::Policy>>& policies, bool followsDefaultPolicies);
};

}  // namespace vyn::http
