// What a transfer brings back: the headers of the last answer, the body in memory or in a file, uploads from files,
// progress, cancelling, and a body that failover leaves whole.
#include <atomic>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/curl/Transfer.h"
#include "support/LogCapture.h"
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

struct LineShapeCase {
    const char* name;
    /// Each with the line end libcurl hands over, if any.
    std::vector<std::string> lines;
    Headers expected;
    std::vector<std::string> locations = {};
    bool cookieReceived = false;
};

void PrintTo(const LineShapeCase& shapeCase, std::ostream* os) {
    *os << shapeCase.name;
}

class HeaderLineShapesTest : public ::testing::TestWithParam<LineShapeCase> {};

/// Every line is taken whole, whatever its shape; only blanks and tabs around a value go.
TEST_P(HeaderLineShapesTest, AreStoredAsReceived) {
    auto data = std::make_shared<HttpRequestData>(std::make_shared<Request>("http://127.0.0.1/a"), nullptr);
    for (std::string line : GetParam().lines) {
        ASSERT_EQ(CurlHttpUtils::curlHeaderCallback(line.data(), 1, line.size(), data.get()), line.size()) << line;
    }
    EXPECT_EQ(*data->response.headers, GetParam().expected);
    EXPECT_EQ(*data->response.locations, GetParam().locations);
    EXPECT_EQ(data->cookieReceived, GetParam().cookieReceived);
}

const LineShapeCase kLineShapeCases[] = {
    {"WithoutColon", {"HTTP/1.1 200 OK\r\n", "no colon here\r\n", "A: 1\r\n"}, {{"A", "1"}}},
    {"EmptyValues",
     {"HTTP/1.1 200 OK\r\n", "X-Empty:\r\n", "X-Blanks:   \r\n", "X-Tab:\t\r\n", "X-Both: \t \r\n"},
     {{"X-Empty", ""}, {"X-Blanks", ""}, {"X-Tab", ""}, {"X-Both", ""}}},
    {"BlanksAndTabsAroundTheValueOnly",
     {"HTTP/1.1 200 OK\r\n", "X-Pad: \t a  b \t\r\n", "X-Name : v\r\n", " X-Folded: v\r\n", "X-Colons: a: b:\r\n"},
     {{"X-Pad", "a  b"}, {"X-Name ", "v"}, {" X-Folded", "v"}, {"X-Colons", "a: b:"}}},
    {"OtherWhitespaceStays",
     {"HTTP/1.1 200 OK\r\n", "X-Cr: v\r\r\n", "X-Vt: \vv\v\r\n", "X-Ff:\f\r\n", std::string("X-Nul: a\0\r\n", 11)},
     {{"X-Cr", "v\r"}, {"X-Vt", "\vv\v"}, {"X-Ff", "\f"}, {"X-Nul", std::string("a\0", 2)}}},
    {"RepeatedHeaderKeepsEachInOrder",
     {"HTTP/1.1 200 OK\r\n", "Set-Cookie: a=1\r\n", "X-Between: x\r\n", "Set-Cookie: b=2\r\n"},
     {{"Set-Cookie", "a=1"}, {"X-Between", "x"}, {"Set-Cookie", "b=2"}},
     {},
     true},
    {"CookieHeaderInAnyCaseAfterBlanks",
     {"HTTP/1.1 200 OK\r\n", " \tsET-cOOKIE: a=1\r\n"},
     {{" \tsET-cOOKIE", "a=1"}},
     {},
     true},
    {"CookieNameAsAPrefix", {"HTTP/1.1 200 OK\r\n", "Set-Cookie2: a=1\r\n"}, {{"Set-Cookie2", "a=1"}}, {}, true},
    {"CookieNameWithoutColon", {"HTTP/1.1 200 OK\r\n", "set-cookie\r\n"}, {}, {}, true},
    {"NoCookie",
     {"HTTP/1.1 200 OK\r\n", "X-Set-Cookie: a=1\r\n", "Set-Cooki: a\r\n"},
     {{"X-Set-Cookie", "a=1"}, {"Set-Cooki", "a"}},
     {},
     false},
    {"LocationInAnyCase",
     {"HTTP/1.1 200 OK\r\n", "location: /x\r\n", "LOCATION:/y \r\n", "Content-Location: /z\r\n", "Locations: /w\r\n"},
     {{"location", "/x"}, {"LOCATION", "/y"}, {"Content-Location", "/z"}, {"Locations", "/w"}},
     {"/x", "/y"}},
    {"BareLineFeeds", {"HTTP/1.1 200 OK\n", "A: 1\n", "B:\n", "\n"}, {{"A", "1"}, {"B", ""}}},
    {"ShortAndBrokenLinesAreSkipped",
     {"HTTP/1.1 200 OK\r\n", "x", "a\n", "A:\r", "B: 2\r\n", "C: 3", "\r\n"},
     {{"A", ""}, {"B", "2"}, {"C", "3"}}},
    {"SecondAnswerAfterARedirectKeepsEveryLocation",
     {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "A: 1\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Location: /c\r\n",
      "\r\n"},
     {{"Location", "/c"}},
     {"/b", "/c"}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, HeaderLineShapesTest, ::testing::ValuesIn(kLineShapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// What the header callback says, and at which level, for the lines an answer may hold.
TEST(ReceiveTest, HeaderLinesAreLoggedAsTheyArrive) {
    auto data = std::make_shared<HttpRequestData>(std::make_shared<Request>("http://127.0.0.1/a"), nullptr);
    const test::LogCapture capture(VYN_LOG_LEVEL_DEBUG);
    const std::string id = data->formattedRequestID();
    for (std::string line : {"HTTP/1.1 100 Continue\r\n", "X-Interim: 1\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
                             "Content-Type: text/plain\r\n", "X-Secret: s\r\n", "X-Empty:\r\n", "x", "a\n", "\r\n"}) {
        CurlHttpUtils::curlHeaderCallback(line.data(), 1, line.size(), data.get());
    }

    std::vector<std::pair<VYNLogLevel, std::string>> logged;
    for (const auto& line : capture.lines()) {
        if (line.logger == "vyn.httpclient") {
            logged.emplace_back(line.level, line.message);
        }
    }
    const std::vector<std::pair<VYNLogLevel, std::string>> expected{
        {VYN_LOG_LEVEL_DEBUG, "Request " + id + " got status line: HTTP/1.1 100 Continue"},
        {VYN_LOG_LEVEL_DEBUG,
         "Request " + id + " got CR-LF pair.  Accumulated headers:\nX-Interim: Redacted by client\n"},
        {VYN_LOG_LEVEL_DEBUG, "Request " + id + " got status line: HTTP/1.1 200 OK"},
        {VYN_LOG_LEVEL_DEBUG, "For request " + id + ", removing 1 previous headers because a new response is starting"},
        {VYN_LOG_LEVEL_WARNING, "The string libCURL provided is invalid."},
        {VYN_LOG_LEVEL_WARNING, "Got header line with unexpected length 2 and content: a\n"},
        {VYN_LOG_LEVEL_DEBUG, "Request " + id +
                                  " got CR-LF pair.  Accumulated headers:\nContent-Type: text/plain\nX-Secret: "
                                  "Redacted by client\nX-Empty: Redacted by client\n"},
    };
    EXPECT_EQ(logged, expected) << capture.text();
}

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
