// What the transfer thread does with a finished transfer: failover, or the answer to the listener and the network
// events.

#include <sstream>
#include <stdexcept>

#include "http/client/BasicHttpClientImpl.h"
#include "http/client/MultiHttpClientImpl.h"
#include "http/curl/CurlHttpUtils.h"
#include "http/transfer/HttpRequestData.h"
#include "platform/logger/Log.h"
#include "vyn/framework/SecureWipe.h"
#include "vyn/http/Request.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

using log::pii;

std::string toText(const ip::IpAddress& address) {
    std::ostringstream out;
    out << address;
    return out.str();
}

}  // namespace

void MultiHttpClientImpl::RequestProcessing::checkTransfersAndNotifyListeners() {
    int messagesLeft = 1;
    while (messagesLeft > 0) {
        CURLMsg* message = nullptr;
        {
            vyn::ScopedLock multiLock(connection_->mutex);
            message = curl_multi_info_read(connection_->handle.get(), &messagesLeft);
        }
        if (messagesLeft > 0) {
            VYN_LOG_DEBUG(kLogger) << logPrefix_ << "Messages left to process: " << messagesLeft;
        }
        if (message == nullptr) {
            if (messagesLeft > 0) {
                VYN_LOG_DEBUG(kLogger) << logPrefix_ << "curl_multi_info_read() returned NULL.";
            }
            return;
        }
        if (message->msg != CURLMSG_DONE) {
            VYN_LOG_WARNING(kLogger) << logPrefix_ << "Unidentified message type returned from curl_multi_info_read(): "
                                     << static_cast<int>(message->msg);
            return;
        }
        CURL* handle = message->easy_handle;
        const CURLcode code = message->data.result;
        auto found = activeTransfers_.find(handle);
        if (found == activeTransfers_.end()) {
            // Every handle in the multi handle has its entry; one without is ours still, and must not stay.
            VYN_LOG_WARNING(kLogger) << logPrefix_ << "The internal data object was not found on the list.";
            removeFromMulti(handle);
            continue;
        }
        const auto clientData = takeActive(found);
        // The message belongs to the handle; it is not read again after the removal.
        removeFromMulti(handle);
        completeTransfer(clientData, code);
    }
}

void MultiHttpClientImpl::RequestProcessing::completeTransfer(const std::shared_ptr<MultiHttpClientData>& clientData,
                                                              CURLcode curlCode) {
    auto requestData = clientData->getHttpRequestData();
    auto request = requestData->requestWrapper.request;
    // Closing the download shows a write error that only the last flush meets; a connection refused for its TLS
    // identity reads as the failed handshake it stands for.
    const CURLcode code = CurlHttpUtils::closeTransferFiles(requestData, curlCode);
    CurlHttpUtils::resetCurlPassword(requestData);
    auto evaluator = clientData->getCurlAnswerEvaluator();
    const HttpClientResult::Result result = evaluator->curlCodeToResult(code, requestData.get());
    VYN_LOG_INFO(kLogger) << logPrefix_ << "*-----* "
                          << "HTTP response code " << requestData->response.code << " for request "
                          << requestData->formattedRequestID() << " to " << pii(CurlHttpUtils::loggableUrl(request));

    if (evaluator->representServerFailure(code) && requestData->hasFailoverUrl() && !request->isCancelled()) {
        VYN_LOG_ERROR(kLogger) << logPrefix_ << "There was an issue performing the call to curl_multi_perform: "
                               << static_cast<int>(code) << " Failing over to the next URL";
        if (failOver(clientData, result)) {
            VYN_LOG_INFO(kLogger) << logPrefix_
                                  << "Avoiding listener notification waiting for the failover request result.";
            return;
        }
    }
    CurlHttpUtils::logOperationTiming(requestData);
    HttpNetworkEvent networkEvent = clientData->httpNetworkEvent;

    if (!request->getListener()) {
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "An appropriate listener for the libCURL result is not available.";
        requestData->returnEasyCURLConnection();
        untrack(clientData);
        return;
    }
    if (request->isCancelled()) {
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "Avoiding listener notification for cancelled request";
        requestData->returnEasyCURLConnection();
        untrack(clientData);
        return;
    }

    const auto id = requestData->requestId;
    bool delivered = false;
    if (result != HttpClientResult::SUCCESS) {
        VYN_LOG_DEBUG(kLogger) << logPrefix_ << "Notifying listener of a failure for request "
                               << requestData->formattedRequestID();
        delivered = deliver(clientData, [id, result](HttpClientListener& listener) { listener.onFailure(id, result); });
    } else {
        collectAnswer(clientData);
        VYN_LOG_DEBUG(kLogger) << logPrefix_ << "Notifying listener of a completed transfer, request "
                               << requestData->formattedRequestID() << ", data received "
                               << requestData->receivedByteCount << " bytes"
                               << ", response body " << requestData->response.body.size() << " bytes";
        delivered = deliver(clientData, [id, &requestData](HttpClientListener& listener) {
            listener.onResponse(id, requestData->response);
        });
        vyn::wipeString(requestData->response.body);
    }
    if (delivered) {
        networkEvent.notifyNetworkEventReporter(result, requestData, clientData->getEdgePolicy());
    }
    requestData->returnEasyCURLConnection();
}

bool MultiHttpClientImpl::RequestProcessing::failOver(const std::shared_ptr<MultiHttpClientData>& clientData,
                                                      HttpClientResult::Result result) {
    auto requestData = clientData->getHttpRequestData();
    // A cancelled request, or one whose last URL went meanwhile, ends with this attempt's result.
    if (!requestData->switchToNextUrl(result)) {
        return false;
    }
    // The next attempt starts clean: the handle is configured anew for the next URL, with its own TLS identity
    // and connection choice, and its policies applied again.
    HttpClientResult::Result refusal = HttpClientResult::SUCCESS;
    try {
        if (!CurlHttpUtils::configureEasyRequest(requestData)) {
            refusal = HttpClientResult::HTTP_CONFIGURATION_ERROR;
        } else {
            refusal = requestData->enforceIpFamilyPreferencePolicy();
            if (refusal == HttpClientResult::SUCCESS) {
                refusal = requestData->enforceCommonCriteriaUsagePolicy();
            }
        }
    } catch (const std::logic_error& error) {
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "The next URL could not be configured: " << error.what();
        refusal = HttpClientResult::POLICY_NOT_ENFORCED_ERROR;
    }
    if (refusal != HttpClientResult::SUCCESS) {
        refuse(clientData, refusal);
        return true;
    }
    queueClientData(clientData);
    return true;
}

void MultiHttpClientImpl::RequestProcessing::collectAnswer(const std::shared_ptr<MultiHttpClientData>& clientData) {
    auto requestData = clientData->getHttpRequestData();
    // The id is written out only for a line that is logged.
    const auto id = [&requestData] { return requestData->formattedRequestID(); };
    if (clientData->edgeTransformer && clientData->edgeTransformer->isRequestTransformed(requestData->requestWrapper)) {
        requestData->response.url = requestData->requestWrapper.request->getOptions()->url;
    }
    if (!CurlHttpUtils::getIpAddress(requestData)) {
        VYN_LOG_DEBUG(kLogger) << "Unable to get the IP addresses for request " << id();
    } else {
        VYN_LOG_DEBUG(kLogger) << "Request " << id()
                               << " -> local IP address: " << pii(toText(requestData->response.localAddress))
                               << ", destination IP address: " << pii(toText(requestData->response.remoteAddress));
    }
    if (!CurlHttpUtils::storeCookies(requestData)) {
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "Failed to store cookies in the response for request " << id();
    }
    if (!CurlHttpUtils::getResponseCode(requestData.get())) {
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "Failed to get the response code for request " << id();
    } else {
        VYN_LOG_INFO(kLogger) << "Http Response Code " << requestData->response.code << " connect code "
                              << requestData->response.connectCode << " for request " << id();
    }
    removeTransformedCookies(clientData);
}

void MultiHttpClientImpl::RequestProcessing::removeTransformedCookies(
    const std::shared_ptr<MultiHttpClientData>& clientData) {
    try {
        http::removeTransformedCookies(clientData, clientData->getHttpRequestData());
    } catch (const std::logic_error& error) {
        // The answer goes to the host whatever becomes of the edge's cookies.
        VYN_LOG_WARNING(kLogger) << logPrefix_ << "Edge policy not enforced: " << error.what();
    }
}

}  // namespace vyn::http
