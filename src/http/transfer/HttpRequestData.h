#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "framework/util/CHandle.h"
#include "http/model/RequestWrapper.h"
#include "vyn/framework/PlainMutex.h"
#include "vyn/http/CertVerifier.h"
#include "vyn/http/EdgeTransformer.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/IdentityMatchModel.h"
#include "vyn/http/Response.h"

namespace vyn::ip {
class IpFamilyPreferencePolicy;
}

namespace vyn::http {

class CommonCriteriaUsagePolicy;
class HttpClientData;
struct EasyCURLConnection;

/// The identities against which the TLS verification callback judges the server's certificate.
struct IdentityInformation {
    /// The name shown to the user when a certificate needs a decision.
    std::string identifierToDisplay;
    /// The server's host name as a reference identity.
    std::string serverCurlFqdn;
    /// The TLS server name set with the URL.
    std::string sniName;
    /// Identities the certificate must match: first those given (by the options or the edge rewrite), then the
    /// names a handshake appended.
    std::vector<std::string> customReferenceIdentifiers;
    /// How many of the first customReferenceIdentifiers were given; whoever replaces the given ones sets it anew.
    std::size_t givenReferenceIdentifierCount = 0;
    std::shared_ptr<CertVerifier> certVerifier;
    IdentityMatchModel certIdentityValidationModel = IdentityMatchModel::SOFT_MATCH;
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

using CurlSlistPtr = CHandle<curl_slist, curl_slist_free_all>;

/// The state of one request while it is transferred: the response it fills, its wrapper, its id, the identities for
/// certificate verification, the outcome of the edge transformation, the easy handle a client lends it, the policies
/// applied to that handle, the failover record and the connect-to entries.
///
/// A plain holder, built by an engine for each accepted request and shared with everything that touches the
/// transfer until the listener has been told. Lending and failover share a lock; every other field is used by the
/// thread that runs the transfer, and by libcurl's callbacks on that thread.
class HttpRequestData {
public:
    /// The request must carry options.
    HttpRequestData(std::shared_ptr<Request> request, std::shared_ptr<CertVerifier> certVerifier);
    /// Gives a still-lent connection back to its lender.
    ~HttpRequestData();
    HttpRequestData(const HttpRequestData&) = delete;
    HttpRequestData& operator=(const HttpRequestData&) = delete;

    /// "#" and the id, as every log line about the request names it.
    std::string formattedRequestID() const;

    /// The request's options without a hold on them, for whoever reads them before every transfer: the wrapper
    /// keeps its request, and the request its options, as long as this lives. Null without a request.
    const HttpRequestOptions* options() const { return options_; }

    // Lending. The lender stays alive at least until the connection is returned.

    /// Takes the connection, unless one is held already. Called by HttpClientData::provideEasyCURLConnection only.
    void consumeEasyCURLConnection(std::shared_ptr<EasyCURLConnection> connection,
                                   std::shared_ptr<HttpClientData> lender);
    /// Gives the connection back, its options reset, and releases one waiter of the lender; harmless without a
    /// connection. The handle must no longer be part of a multi handle.
    void returnEasyCURLConnection();
    /// The lent connection, null when none is lent.
    std::shared_ptr<EasyCURLConnection> getCurlConnection() const;
    /// The same without a hold on it and without the lock, for whoever uses the connection while it is lent: the
    /// thread that configures or runs the transfer, and libcurl's callbacks on it. Nobody else gives the connection
    /// back meanwhile, so it stays valid for them.
    EasyCURLConnection* lentConnection() const { return lentConnection_.load(std::memory_order_acquire); }

    // Policies applied to the lent handle before the transfer: SUCCESS, POLICY_NOT_AVAILABLE_ERROR without a
    // policy, POLICY_NOT_ENFORCED_ERROR when it failed and may not be ignored.

    HttpClientResult::Result enforceIpFamilyPreferencePolicy();
    HttpClientResult::Result enforceCommonCriteriaUsagePolicy();
    void setIpFamilyPreferencePolicy(std::shared_ptr<ip::IpFamilyPreferencePolicy> policy);
    void setIpFamilyPreferencePolicyCanBeIgnored(bool canBeIgnored);
    void setCommonCriteriaUsagePolicy(std::shared_ptr<CommonCriteriaUsagePolicy> policy);
    void setCommonCriteriaUsageCanBeIgnored(bool canBeIgnored);

    /// Takes ownership of `list` and frees the one held before.
    void setConnectToList(curl_slist* list);
    curl_slist* getConnectToList() const { return connectToList.get(); }

    // Failover.

    /// Replaces the URLs still to try and forgets those abandoned.
    void setFailoverUrls(const std::deque<std::string>& urls);
    bool hasFailoverUrl() const;
    std::vector<FailedUrlInfo> getFailedUrlInfo() const;
    /// Records the current URL as failed with `result` and moves the options to the next URL, with an empty body,
    /// an empty download file and an upload from its start, and without the identities derived from a server of
    /// another host. Answers false, and changes nothing, when no URL is left or the request was cancelled: a
    /// cancelled request never fails over.
    bool switchToNextUrl(HttpClientResult::Result result);

    /// Readies the response and the transfer files for another attempt at the same request: the body, the headers
    /// and the locations of the last attempt go, the download starts anew and the upload from its start.
    void prepareNextAttempt();

    /// Forgets the identities that belong to a server of another host than the next one: the server name, the
    /// server's host name and the names a handshake appended. The identities given stay.
    void forgetServerIdentities();

    // Ordered so that the object, with its shared pointer's count, stays below the size from which the C library
    // serves a block from its large bins: those sort its free lists first, at several times the cost of the rest.
    Response response;
    RequestWrapper requestWrapper;
    IdentityInformation identityInformation;
    /// Body bytes handed to the write callback, over all attempts of the request.
    std::uint64_t receivedByteCount = 0;
    /// Unique in the process until the counter wraps; the first request has 0.
    const std::uint32_t requestId;
    /// Written by the edge-usage policy only when the transformation failed.
    EdgeTransformer::TransformRequestResult::Result transformResult = EdgeTransformer::TransformRequestResult::UNKNOWN;

    /// What the header callback knows of the answer being received: its status, and whether it is a proxy's answer
    /// to CONNECT rather than the origin's.
    int answerStatus = 0;
    bool answerFromProxy = false;
    /// The next header line opens an answer: the attempt's first, or one that libcurl reads after an interim answer,
    /// a redirect, an authentication challenge or a proxy's answer to CONNECT. Anywhere else a line that begins
    /// like a status line is an ordinary header.
    bool answerStarting = true;
    /// The transfer received a "Set-Cookie" header, which libcurl puts into the handle's cookie jar.
    bool cookieReceived = false;
    /// The handle reports libcurl's informational text to the trace callback (CURLOPT_VERBOSE).
    bool traced = false;
    /// The transfer was stopped before a request went out on a TLS connection not verified for this request.
    bool connectionRefusedForIdentity = false;
    /// The URL the handle was given, whose origin alone receives the headers meant for it.
    std::string firstHopUrl;

    /// Guards the failover lists. None of its holders takes another lock or calls out while it holds it.
    mutable PlainMutex failoverMutex;
    /// URLs still to try, the next first. A handful at most, and none for most requests: a vector costs nothing
    /// until it is filled.
    std::vector<std::string> failoverUrls VYN_GUARDED_BY(failoverMutex);
    /// URLs abandoned by failover, oldest first.
    std::vector<FailedUrlInfo> failedUrlInfo VYN_GUARDED_BY(failoverMutex);

private:
    const HttpRequestOptions* options_ = nullptr;
    /// Guards the lending. None of its holders takes another lock or calls out while it holds it.
    mutable PlainMutex curlConnectionMutex;
    std::shared_ptr<EasyCURLConnection> curlConnection VYN_GUARDED_BY(curlConnectionMutex);
    std::shared_ptr<HttpClientData> clientData VYN_GUARDED_BY(curlConnectionMutex);
    /// curlConnection's object, written with it under the lock.
    std::atomic<EasyCURLConnection*> lentConnection_{nullptr};

    std::shared_ptr<ip::IpFamilyPreferencePolicy> ipFamilyPreferencePolicy;
    std::shared_ptr<CommonCriteriaUsagePolicy> commonCriteriaUsagePolicy;
    CurlSlistPtr connectToList;
    bool ipFamilyPreferencePolicyCanBeIgnored = true;
    bool commonCriteriaUsageCanBeIgnored = true;
    bool ownsCurlConnection VYN_GUARDED_BY(curlConnectionMutex) = false;
};

}  // namespace vyn::http
