#pragma once

#include <memory>
#include <set>
#include <string>

#include "vyn/common/PolicyDriven.h"
#include "vyn/framework/Export.h"
#include "vyn/http/HttpClientError.h"

namespace vyn::http {

class Request;

/// Runs any number of requests at once on one libcurl multi handle, driven by one transfer thread per client.
///
/// A request is prepared on the caller's thread, checked (edge usage, proxy, host resolvability) on a worker of the
/// client's enqueue pool, then transferred on the transfer thread. Its outcome reaches the request's
/// HttpClientListener exactly once: onFailure from an enqueue worker when a check refuses it, onResponse or onFailure
/// from the transfer thread once the transfer has finished. A cancelled request, and one without a listener, gets no
/// call at all. Listener calls of one client may come from several threads at once; a slow listener on the transfer
/// thread delays every other transfer of the client.
///
/// Every operation is safe on any thread, also from inside the client's own listener calls, and none waits for the
/// network; only cancelAllRequests, and so destruction, may wait for a listener call in progress on another thread.
/// Destruction cancels every request still in flight, calls no listener for them, and waits for the transfer thread;
/// the last reference may be released from inside a listener call. Always held by std::shared_ptr.
class VYN_EXPORT MultiHttpClient : public common::PolicyDriven {
public:
    ~MultiHttpClient() override;

    /// Set the multi handle's pipelining option to 1, as the client starts, or to 0. The change is made on the
    /// transfer thread at its next pass; a refusal is only logged, and the previous setting stays.
    virtual void enableHttpPipelining() = 0;
    virtual void disableHttpPipelining() = 0;

    /// Queues the request and writes its id as soon as the request passed the edge-policy check, also when a later
    /// check then refuses it with the answer. SUCCESS means that exactly one listener call will follow, unless the
    /// request is cancelled or has no listener.
    virtual HttpClientError::Error enqueueRequest(std::shared_ptr<Request> request, unsigned int& requestId) = 0;
    /// As enqueueRequest, with the answer's body written to `filePath`, which is truncated for every attempt.
    virtual HttpClientError::Error enqueueDownloadRequest(std::shared_ptr<Request> request, unsigned int& requestId,
                                                          const std::string& filePath) = 0;

    /// Cancels every request submitted so far, wherever it is on its way, and frees what they hold on the transfer
    /// thread. Once it returns no listener is called for them: a listener call already running on another thread is
    /// waited for, unless this is called from inside a listener call.
    virtual void cancelAllRequests() = 0;
    /// Lets a host that recently failed to resolve be looked up again on its next request.
    virtual void clearUnresolvedHostCache() = 0;

protected:
    MultiHttpClient(const std::set<std::shared_ptr<common::Policy>>& policies, bool followsDefaultPolicies);
};

}  // namespace vyn::http
