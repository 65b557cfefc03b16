#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "http/model/RequestWrapper.h"
#include "vyn/framework/Mutex.h"
#include "vyn/http/CertVerifier.h"
#include "vyn/http/EdgeTransformer.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/IdentityMatchModel.h"
#include "vyn/http/Response.h"

namespace vyn::http {

/// The identities against which the TLS verification callback judges the server's certificate.
struct IdentityInformation {
    /// The name shown to the user when a certificate needs a decision.
    std::string identifierToDisplay;
    /// The server's host name as a reference identity.
    std::string serverCurlFqdn;
    /// The TLS server name set with the URL.
    std::string sniName;
    /// Identities the certificate must match.
    std::vector<std::string> customReferenceIdentifiers;
    IdentityMatchModel certIdentityValidationModel = IdentityMatchModel::SOFT_MATCH;
    std::shared_ptr<CertVerifier> certVerifier;
    /// identifierToDisplay was filled in during a handshake rather than given in the options.
    bool identifierToDisplayDerived = false;
    /// serverCurlFqdn or customReferenceIdentifiers were filled in or extended during a handshake.
    bool referenceIdentifiersDerived = false;
};

/// A URL that failover gave up, with the outcome it ended with.
struct FailedUrlInfo {
    std::string url;
    HttpClientResult::Result result = HttpClientResult::UNKNOWN_ERROR;
};

/// The state of one request while it is transferred: the response it fills, its wrapper, its id, the identities for
/// certificate verification, the outcome of the edge transformation and the failover record.
///
/// A plain holder, built by an engine for each accepted request and shared with everything that touches the
/// transfer until the listener has been told. Fields not guarded by a mutex of their own are used by the thread
/// that runs the transfer, and by libcurl's callbacks on that thread.
class HttpRequestData {
public:
    /// The request must carry options.
    HttpRequestData(std::shared_ptr<Request> request, std::shared_ptr<CertVerifier> certVerifier);
    HttpRequestData(const HttpRequestData&) = delete;
    HttpRequestData& operator=(const HttpRequestData&) = delete;

    /// "#" and the id, as every log line about the request names it.
    std::string formattedRequestID() const;

    /// Replaces the URLs still to try and forgets those abandoned.
    void setFailoverUrls(const std::deque<std::string>& urls);
    bool hasFailoverUrl() const;
    std::vector<FailedUrlInfo> getFailedUrlInfo() const;

    Response response;
    RequestWrapper requestWrapper;
    /// Unique in the process until the counter wraps; the first request has 0.
    const std::uint32_t requestId;
    IdentityInformation identityInformation;
    /// Written by the edge-usage policy only when the transformation failed.
    EdgeTransformer::TransformRequestResult::Result transformResult = EdgeTransformer::TransformRequestResult::UNKNOWN;

    mutable vyn::Mutex failoverMutex;
    /// URLs still to try, the next first.
    std::deque<std::string> failoverUrls;
    /// URLs abandoned by failover, oldest first.
    std::vector<FailedUrlInfo> failedUrlInfo;
};

}  // namespace vyn::http
