#pragma once

// Drives one transfer as an engine does: lend the client's handle, configure it, perform, read the outcome, give the
// handle back. The transfer tests of the HTTP layer share it.
#include <functional>
#include <memory>

#include <curl/curl.h>

#include "http/curl/CurlHttpUtils.h"
#include "http/transfer/EasyCURLConnection.h"
#include "http/transfer/HttpClientData.h"
#include "http/transfer/HttpRequestData.h"
#include "vyn/http/Request.h"

namespace vyn::test {

using namespace vyn::http;

inline void initCurlOnce() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

struct Outcome {
    CURLcode code = CURLE_FAILED_INIT;
    std::shared_ptr<HttpRequestData> data;
    bool configured = false;
};

class Transfer {
public:
    Transfer() : client_((initCurlOnce(), HttpClientData::build(nullptr, nullptr))) {}

    /// The request data for `request`, prepared by `prepare` before it is configured.
    std::shared_ptr<HttpRequestData> dataFor(std::shared_ptr<Request> request) const {
        return std::make_shared<HttpRequestData>(std::move(request), nullptr);
    }

    /// One attempt of `data`, on the client's handle.
    Outcome perform(const std::shared_ptr<HttpRequestData>& data) const {
        Outcome outcome;
        outcome.data = data;
        client_->provideEasyCURLConnection(data);
        outcome.configured = CurlHttpUtils::configureEasyRequest(data);
        if (outcome.configured) {
            data->getCurlConnection()->journal.seal();
            outcome.code = curl_easy_perform(data->getCurlConnection()->get());
            outcome.code = CurlHttpUtils::closeTransferFiles(data, outcome.code);
            CurlHttpUtils::getResponseCode(data.get());
            CurlHttpUtils::storeCookies(data);
        }
        data->returnEasyCURLConnection();
        return outcome;
    }

    Outcome perform(std::shared_ptr<Request> request,
                    const std::function<void(HttpRequestData&)>& prepare = nullptr) const {
        auto data = dataFor(std::move(request));
        if (prepare) {
            prepare(*data);
        }
        return perform(data);
    }

    Outcome get(const std::string& url) const { return perform(std::make_shared<Request>(url)); }

    const std::shared_ptr<HttpClientData>& client() const { return client_; }

private:
    std::shared_ptr<HttpClientData> client_;
};

}  // namespace vyn::test
