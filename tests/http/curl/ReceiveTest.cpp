// What a transfer brings back: the headers of the last answer, the body in memory or in a file, uploads from files,
// progress, cancelling, and a body that failover leaves whole.
#include <atomic>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/curl/Transfer.h"
#include "support/Loopback.h"
#include "support/RawSocketServer.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "vyn/http/HttpClientListener.h"

namespace vyn::http {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

class RecordingListener : public HttpClientListener {
public:
    void onFailure(unsigned int, HttpClientResult::Result) override {}
    void onResponse(unsigned int, Response&) override {}
    void onProgress(unsigned int, ProgressData progress) override { reports.push_back(progress); }

    std::vector<ProgressData> reports;
};

std::shared_ptr<Request> download(const std::string& url, const std::filesystem::path& path,
                                  std::shared_ptr<HttpRequestData>& data, const test::Transfer& transfer) {
    auto request = std::make_shared<Request>(url);
    data = transfer.dataFor(request);
    data->requestWrapper.fileOperation = HTTPFileOperation::DOWNLOAD;
    data->requestWrapper.filePath = path.string();
    return request;
}

struct HeaderCase {
    const char* name;
    std::string answer;
    Headers expected;
};

void PrintTo(const HeaderCase& headerCase, std::ostream* os) {
    *os << headerCase.name;
}

class ReceivedHeadersTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ReceivedHeadersTest, KeepNamesAndValuesWhole) {
    test::RawSocketServer server(GetParam().answer);
    const auto outcome = test::Transfer().get(server.url("/"));
    ASSERT_EQ(outcome.code, CURLE_OK);
    EXPECT_EQ(*outcome.data->response.headers, GetParam().expected);
    EXPECT_EQ(outcome.data->response.body, "ok");
}

const HeaderCase kHeaderCases[] = {
    {"CrLf",
     "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok",
     {{"Content-Type", "text/plain"}, {"Content-Length", "2"}}},
    {"NoBlankAfterColon",
     "HTTP/1.1 200 OK\r\nX-A:bc\r\nX-B:b\r\nX-C:\r\nContent-Length: 2\r\n\r\nok",
     {{"X-A", "bc"}, {"X-B", "b"}, {"X-C", ""}, {"Content-Length", "2"}}},
    {"LineFeedOnly", "HTTP/1.1 200 OK\nX-A: bc\nContent-Length: 2\n\nok", {{"X-A", "bc"}, {"Content-Length", "2"}}},
    {"StatusLineWithColon",
     "HTTP/1.1 200 OK: fine\r\nX-A:  padded \r\nContent-Length: 2\r\n\r\nok",
     {{"X-A", "padded"}, {"Content-Length", "2"}}},
    {"HeaderThatLooksLikeAStatusLine",
     "HTTP/1.1 200 OK\r\nX-A: 1\r\nHTTP/1.1: 99999999999\r\nContent-Length: 2\r\n\r\nok",
     {{"X-A", "1"}, {"HTTP/1.1", "99999999999"}, {"Content-Length", "2"}}},
    {"InterimAnswer",
     "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
     {{"Content-Length", "2"}}},
};

INSTANTIATE_TEST_SUITE_P(Answers, ReceivedHeadersTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct HeadCase {
    const char* name;
    std::vector<std::string> lines;
    Headers expected;
    int status;
    bool connectAnswer = false;
};

void PrintTo(const HeadCase& headCase, std::ostream* os) {
    *os << headCase.name;
}

class HeaderLinesTest : public ::testing::TestWithParam<HeadCase> {};

/// Lines as libcurl hands them over one by one; a line opens an answer only where libcurl reads a new one.
TEST_P(HeaderLinesTest, OpenAnAnswerOnlyWhereLibcurlReadsOne) {
    auto data = std::make_shared<HttpRequestData>(std::make_shared<Request>("http://127.0.0.1/a"), nullptr);
    data->answerFromProxy = GetParam().connectAnswer;
    for (std::string line : GetParam().lines) {
        line += "\r\n";
        ASSERT_EQ(CurlHttpUtils::curlHeaderCallback(line.data(), 1, line.size(), data.get()), line.size()) << line;
    }
    EXPECT_EQ(*data->response.headers, GetParam().expected);
    EXPECT_EQ(data->answerStatus, GetParam().status);
}

const HeadCase kHeadCases[] = {
    {"HeaderThatLooksLikeAStatusLine",
     {"HTTP/1.1 200 OK", "A: 1", "HTTP/1.1: 99999999999", "HTTP/1.1 404 Not Found", "B: 2", ""},
     {{"A", "1"}, {"HTTP/1.1", "99999999999"}, {"B", "2"}},
     200},
    {"StatusLineAmongTrailers",
     {"HTTP/1.1 200 OK", "A: 1", "", "HTTP/1.1 302 Found", "T: 1", ""},
     {{"A", "1"}, {"T", "1"}},
     200},
    {"AfterAnInterimAnswer", {"HTTP/1.1 100 Continue", "I: 1", "", "HTTP/1.1 201 Created", "A: 1"}, {{"A", "1"}}, 201},
    {"AfterAFollowedRedirect",
     {"HTTP/1.1 301 Moved", "Location: /b", "R: 1", "", "HTTP/1.1 200 OK", "A: 1"},
     {{"A", "1"}},
     200},
    {"AfterAChallenge", {"HTTP/1.1 401 Unauthorized", "W: 1", "", "HTTP/2 200", "A: 1"}, {{"A", "1"}}, 200},
    {"AfterAProxysAnswerToConnect",
     {"HTTP/1.1 200 Connection established", "", "HTTP/1.1 204 x", "A: 1"},
     {{"A", "1"}},
     204,
     true},
    {"StatusOfMoreThanThreeDigits", {"HTTP/1.1 99999999999 Big"}, {}, 0},
    {"StatusOfFourDigits", {"HTTP/1.1 3020 x"}, {}, 0},
    {"StatusOfTwoDigits", {"HTTP/1.1 30 x"}, {}, 0},
    {"StatusWithoutReason", {"HTTP/2 301"}, {}, 301},
};

INSTANTIATE_TEST_SUITE_P(Lines, HeaderLinesTest, ::testing::ValuesIn(kHeadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiveTest, KeepsOnlyTheHeadersOfTheLastAnswerAndEveryLocation) {
    test::ScriptedHttpServer server;
    server.answer("GET", "/a", {.status = 302, .headers = {{"Location", "/b"}, {"X-First", "1"}}});
    server.answer("GET", "/b", {.body = "second", .headers = {{"X-Second", "2"}}});

    const auto outcome = test::Transfer().get(server.url("/a"));

    ASSERT_EQ(outcome.code, CURLE_OK);
    EXPECT_EQ(outcome.data->response.code, 200);
    EXPECT_EQ(outcome.data->response.body, "second");
    EXPECT_EQ(outcome.data->response.getHeader("X-Second"), "2");
    EXPECT_EQ(outcome.data->response.getHeader("X-First"), "");
    EXPECT_EQ(*outcome.data->response.locations, std::vector<std::string>{"/b"});
}

TEST(ReceiveTest, DownloadsIntoTheFileAndAnErrorAnswerIntoTheBody) {
    test::ScriptedHttpServer server;
    server.answer("GET", "/file", {.body = "payload"});
    server.answer("GET", "/missing", {.status = 404, .body = "not here"});
    const test::TempDir dir;
    const test::Transfer transfer;
    std::shared_ptr<HttpRequestData> data;

    download(server.url("/file"), dir.path() / "a", data, transfer);
    ASSERT_EQ(transfer.perform(data).code, CURLE_OK);
    EXPECT_EQ(dir.read("a"), "payload");
    EXPECT_EQ(data->response.body, "");

    dir.write("b", "stale");
    download(server.url("/missing"), dir.path() / "b", data, transfer);
    ASSERT_EQ(transfer.perform(data).code, CURLE_OK);
    EXPECT_EQ(data->response.code, 404);
    EXPECT_EQ(dir.read("b"), "");
    EXPECT_EQ(data->response.body, "not here");
}

TEST(ReceiveTest, ADownloadThatCannotReachTheDiskIsAWriteError) {
    test::ScriptedHttpServer server;
    server.answer("GET", "/", {.body = "short enough to sit in the stream's buffer"});
    const test::Transfer transfer;
    std::shared_ptr<HttpRequestData> data;
    download(server.url("/"), "/dev/full", data, transfer);

    EXPECT_EQ(transfer.perform(data).code, CURLE_WRITE_ERROR);
    EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "only plain files are removed";
}

TEST(ReceiveTest, RefusesADirectoryAsTransferFile) {
    test::ScriptedHttpServer server;
    const test::TempDir dir;
    const test::Transfer transfer;
    std::shared_ptr<HttpRequestData> data;
    download(server.url("/"), dir.path(), data, transfer);
    EXPECT_FALSE(transfer.perform(data).configured);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(UploadTest, PutsTheFileAndSendsItAgainAfterA307) {
    test::ScriptedHttpServer server;
    server.answer("PUT", "/put", {.body = "stored"});
    server.answer("POST", "/moved", {.status = 307, .headers = {{"Location", "/new"}}});
    server.answer("POST", "/new", {.body = "taken"});
    const test::TempDir dir;
    const std::string content(6000, 'u');
    const auto path = dir.write("up", content);
    const test::Transfer transfer;

    for (const auto& [method, target] : {std::pair{HttpMethod::PUT, "/put"}, std::pair{HttpMethod::POST, "/moved"}}) {
        auto request = std::make_shared<Request>(server.url(target));
        request->getOptions()->method = method;
        request->getOptions()->body = vyn::SecureString("ignored for a file upload");
        const auto outcome = transfer.perform(request, [&](HttpRequestData& data) {
            data.requestWrapper.fileOperation = HTTPFileOperation::UPLOAD;
            data.requestWrapper.filePath = path.string();
        });
        EXPECT_EQ(outcome.code, CURLE_OK) << target;
        EXPECT_EQ(outcome.data->response.code, 200) << target;
    }

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].body, content);
    EXPECT_EQ(requests[2].path, "/new");
    EXPECT_EQ(requests[2].body, content);
}

TEST(ProgressTest, ReportsEveryHundredKilobytesAndTheEnd) {
    test::ScriptedHttpServer server;
    server.answer("GET", "/", {.body = std::string(3 * 102400 - 1000, 'p')});
    auto listener = std::make_shared<RecordingListener>();
    auto request = std::make_shared<Request>(server.url("/"));
    request->setListener(listener);

    ASSERT_EQ(test::Transfer().perform(request).code, CURLE_OK);

    ASSERT_GE(listener->reports.size(), 3u);
    double last = 0;
    for (std::size_t i = 0; i + 1 < listener->reports.size(); ++i) {
        if (listener->reports[i].now != listener->reports[i].total) {
            EXPECT_GE(listener->reports[i].now - last, 102400);
            last = listener->reports[i].now;
        }
    }
    EXPECT_EQ(listener->reports.back().now, 3 * 102400 - 1000);
    EXPECT_EQ(listener->reports.back().total, 3 * 102400 - 1000);
}

TEST(ProgressTest, ACancelWhileTheServerIsSilentEndsTheTransfer) {
    test::RawSocketServer server([](const std::string&, std::size_t) {
        return test::RawSocketServer::Reply{"", false};
    });
    auto request = std::make_shared<Request>(server.url("/"));
    request->setListener(std::make_shared<RecordingListener>());
    std::thread canceller([&] {
        test::waitUntil([&] { return !server.received().empty(); });
        request->cancel();
    });

    const auto outcome = test::Transfer().perform(request);
    canceller.join();

    EXPECT_EQ(outcome.code, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(CurlAnswerEvaluator().curlCodeToResult(outcome.code, outcome.data.get()),
              HttpClientResult::REQUEST_CANCELLED);
}

TEST(FailoverTest, TheFileAndTheBodyAreExactlyTheLastServersAnswer) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/";
    test::RawSocketServer stalling([](const std::string&, std::size_t) {
        return test::RawSocketServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part", false};
    });
    test::ScriptedHttpServer answering;
    answering.answer("GET", "/", {.body = "the answer"});
    const test::TempDir dir;
    const test::Transfer transfer;

    for (const bool toFile : {true, false}) {
        auto request = std::make_shared<Request>(refused);
        request->getOptions()->transferTimeout = 1000;
        auto data = transfer.dataFor(request);
        data->setFailoverUrls({stalling.url("/"), answering.url("/")});
        if (toFile) {
            data->requestWrapper.fileOperation = HTTPFileOperation::DOWNLOAD;
            data->requestWrapper.filePath = (dir.path() / "f").string();
        }
        CurlAnswerEvaluator evaluator;
        std::vector<CURLcode> codes;
        for (;;) {
            const auto code = transfer.perform(data).code;
            codes.push_back(code);
            if (!evaluator.representServerFailure(code) ||
                !data->switchToNextUrl(evaluator.curlCodeToResult(code, data.get()))) {
                break;
            }
        }
        EXPECT_EQ(codes, (std::vector<CURLcode>{CURLE_COULDNT_CONNECT, CURLE_OPERATION_TIMEDOUT, CURLE_OK}));
        EXPECT_EQ(toFile ? dir.read("f").value_or("") : data->response.body, "the answer");
        ASSERT_EQ(data->getFailedUrlInfo().size(), 2u);
        EXPECT_EQ(data->getFailedUrlInfo()[1].result, HttpClientResult::CONNECTION_TIMEOUT_ERROR);
    }
}

}  // namespace
}  // namespace vyn::http
