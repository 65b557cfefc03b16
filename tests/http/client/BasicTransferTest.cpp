#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../fakes/MockEdgeTransformer.h"
#include "http/client/BasicHttpClientImpl.h"
#include "support/LogCapture.h"
#include "support/RawSocketServer.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "vyn/http/CommonCriteriaUsagePolicy.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/HttpNetworkEventReporter.h"
#include "vyn/http/HttpRequestOptions.h"
#include "vyn/http/Request.h"
#include "vyn/ip/IpFamilyPreferencePolicy.h"

namespace vyn::http {
namespace {

using ::testing::NiceMock;
using vyn::test::Answer;
using vyn::test::RawSocketServer;
using vyn::test::ScriptedHttpServer;

class NullReporter : public HttpNetworkEventReporter {
public:
    void hintNetworkInterfaceMightHaveDropped(const std::string&) override {}
    void hintNetworkStackNotReady(const std::string&) override {}
    void hintNetworkIsInUse(const std::string&) override {}
    void edgeInfrastructureEvent(const std::string&, const std::string&) override {}
};

class BasicTransferTest : public ::testing::Test {
protected:
    std::shared_ptr<HttpRequestData> requestData(const std::string& url) {
        auto request = std::make_shared<Request>(url);
        request->getOptions()->transferTimeout = 1500;
        auto data = std::make_shared<HttpRequestData>(request, nullptr);
        data->setIpFamilyPreferencePolicy(
            std::dynamic_pointer_cast<ip::IpFamilyPreferencePolicy>(ip::IpFamilyPreferencePolicy::DUAL_STACK_POLICY));
        data->setCommonCriteriaUsagePolicy(std::dynamic_pointer_cast<CommonCriteriaUsagePolicy>(
            CommonCriteriaUsagePolicy::COMMON_CRITERIA_DISABLED_POLICY));
        return data;
    }

    std::shared_ptr<HttpClientData> clientData = [] {
        auto data = HttpClientData::build(std::make_shared<NullReporter>(),
                                          std::make_shared<NiceMock<test::MockEdgeTransformer>>());
        data->setEdgePolicy(EdgePolicy::NEVER_USE_EDGE_POLICY);
        return data;
    }();
};

TEST_F(BasicTransferTest, FailoverDeliversExactlyTheAnsweringServersBody) {
    // Refused, then an answer that stops in mid-body, then the one that answers.
    RawSocketServer stalling([](const std::string&, std::size_t) {
        return RawSocketServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nSTALE-PART-", false};
    });
    ScriptedHttpServer answering;
    answering.answer("GET", "/third", Answer{.status = 200, .body = "the third body"});
    vyn::test::TempDir dir;

    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "to a file" : "into memory");
        vyn::test::LogCapture log(VYN_LOG_LEVEL_INFO);
        auto data = requestData("http://127.0.0.1:1/first");
        data->setFailoverUrls({stalling.url("/second"), answering.url("/third")});
        const auto path = dir.path() / "download";
        if (toFile) {
            data->requestWrapper.fileOperation = HTTPFileOperation::DOWNLOAD;
            data->requestWrapper.filePath = path.string();
        }

        ASSERT_EQ(executeImpl(clientData, data), HttpClientResult::SUCCESS) << log.text();
        EXPECT_EQ(data->response.code, 200);
        if (toFile) {
            EXPECT_EQ(dir.read("download"), "the third body");
            EXPECT_EQ(data->response.body, "");
        } else {
            EXPECT_EQ(data->response.body, "the third body");
        }
        const auto failed = data->getFailedUrlInfo();
        ASSERT_EQ(failed.size(), 2u);
        EXPECT_EQ(failed[0].result, HttpClientResult::HOST_UNREACHABLE_ERROR);
        EXPECT_EQ(failed[1].url, stalling.url("/second"));
        EXPECT_EQ(failed[1].result, HttpClientResult::CONNECTION_TIMEOUT_ERROR);

        std::size_t lifecycleLines = 0;
        for (const auto& line : log.lines()) {
            lifecycleLines += line.message.rfind("*-----* HTTP response code", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(lifecycleLines, 1u) << log.text();
        // The handle went back: nothing holds it.
        EXPECT_FALSE(data->getCurlConnection());
    }
}

TEST_F(BasicTransferTest, ANonServerFailureEndsTheRequestDespiteFailoverUrls) {
    ScriptedHttpServer answering;
    answering.answer("GET", "/", Answer{.status = 200, .body = "unused"});
    // A body shorter than announced is the answer's fault, not the server's being down.
    RawSocketServer shortBody("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort");
    auto data = requestData(shortBody.url("/"));
    data->setFailoverUrls({answering.url("/")});
    EXPECT_NE(executeImpl(clientData, data), HttpClientResult::SUCCESS);
    EXPECT_EQ(answering.requestCount(), 0u);
    EXPECT_TRUE(data->hasFailoverUrl());
}

TEST_F(BasicTransferTest, ACancelledRequestNeverFailsOver) {
    ScriptedHttpServer silent;
    silent.answer("GET", "/", Answer{.status = 200, .body = "late", .stall = true});
    ScriptedHttpServer answering;
    answering.answer("GET", "/", Answer{.status = 200, .body = "unused"});
    auto data = requestData(silent.url("/"));
    data->requestWrapper.request->getOptions()->transferTimeout = 20000;
    // The progress callback that notices the cancellation is installed for requests with a listener.
    struct QuietListener : HttpClientListener {
        void onFailure(unsigned int, HttpClientResult::Result) override {}
        void onResponse(unsigned int, Response&) override {}
        void onProgress(unsigned int, ProgressData) override {}
    };
    data->requestWrapper.request->setListener(std::make_shared<QuietListener>());
    data->setFailoverUrls({answering.url("/")});

    // Every code counts as a server failure, the cancellation's included.
    class EverythingFails : public CurlAnswerEvaluator {
        bool representServerFailure(CURLcode) override { return true; }
    };
    clientData->setCurlAnswerEvaluator(std::make_shared<EverythingFails>());
    std::thread canceller([&] {
        vyn::test::waitUntil([&] { return silent.requestCount() == 1; });
        data->requestWrapper.request->cancel();
    });
    EXPECT_EQ(executeImpl(clientData, data), HttpClientResult::REQUEST_CANCELLED);
    canceller.join();
    EXPECT_EQ(answering.requestCount(), 0u);
}

}  // namespace
}  // namespace vyn::http
