/*
 * Exercises ScriptedHttpServer from the client side: scripted and fallback answers, stalled and
 * cut ones, connection counting, shutdown, HTTPS and taking back a port. Curl fetches make up the
 * greater part, while plain loopback sockets serve where a test must see that no byte has arrived
 * or must control the connection itself. Tests that depend on timing first wait for the server to
 * record the request. Several keep the client outside the server's scope, so that the destructor
 * runs while a connection is still in use.
 */
#include "support/ScriptedHttpServer.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "selftest/Curl.h"
#include "selftest/SelfSigned.h"
#include "support/Loopback.h"
#include "support/WaitUntil.h"

namespace vyn::test {
namespace {

TEST(ScriptedHttpServerTest, AnswersAsScriptedAndRecordsTheRequest) {
    ScriptedHttpServer server;
    server.answer("POST", "/submit", {.status = 201, .body = "made", .headers = {{"X-Answer", "yes"}}});
    // The fallback receives what no scripted answer matches, here the DELETE of /other.
    server.fallback(
        [](const ReceivedRequest& request) { return Answer{.status = 202, .body = "fallback " + request.method}; });

    const auto made = fetch(server.url("/submit?id=7"), {.body = "payload", .headers = {"X-Probe: 1"}});
    EXPECT_EQ(made.code, CURLE_OK);
    EXPECT_EQ(made.status, 201);
    EXPECT_EQ(made.body, "made");
    EXPECT_NE(made.headers.find("X-Answer: yes"), std::string::npos) << made.headers;
    EXPECT_EQ(fetch(server.url("/other"), {.method = "DELETE"}).body, "fallback DELETE");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/submit?id=7");
    // The target keeps the query string and the path drops it; scripted answers are matched by
    // path, so "/submit" also answers "/submit?id=7".
    EXPECT_EQ(requests[0].path, "/submit");
    EXPECT_EQ(requests[0].body, "payload");
    // The header was sent as X-Probe, so this also shows that the lookup ignores case.
    EXPECT_EQ(requests[0].header("x-probe"), "1");
    EXPECT_EQ(requests[0].header("REMOTE_ADDR"), std::nullopt) << "added by the server, not sent by the client";
    EXPECT_EQ(requests[0].remoteAddress, "127.0.0.1");
    EXPECT_FALSE(requests[0].tls);
    EXPECT_EQ(requests[1].method, "DELETE");
}

TEST(ScriptedHttpServerTest, AnswersUnscriptedRequestsWith404) {
    ScriptedHttpServer server;
    server.answer("GET", "/known", {});
    EXPECT_EQ(fetch(server.url("/known")).status, 200);
    // The path is scripted, but for GET only; method and path must both match.
    EXPECT_EQ(fetch(server.url("/known"), {.method = "PUT", .body = "x"}).status, 404);
    EXPECT_EQ(fetch(server.url("/unknown")).status, 404);
}

TEST(ScriptedHttpServerTest, CountsConnectionsApartFromRequests) {
    ScriptedHttpServer server;
    server.answer("*", "/", {});
    Curl reused;
    EXPECT_EQ(reused.fetch(server.url()).status, 200);
    EXPECT_EQ(reused.fetch(server.url()).status, 200);
    EXPECT_EQ(fetch(server.url()).status, 200);
    EXPECT_EQ(server.requestCount(), 3u);
    // The reused handle sends two requests over one connection and the separate fetch opens
    // another: three requests, two connections.
    EXPECT_EQ(server.connectionCount(), 2u);
}

TEST(ScriptedHttpServerTest, StalledAnswerWaitsForRelease) {
    ScriptedHttpServer server;
    server.answer("GET", "/slow", {.body = "at last", .stall = true});
    const auto client = connectLoopback(server.port());
    // Connection: close makes the server end the connection after its answer, without which
    // readToEnd below would wait for more.
    ASSERT_TRUE(sendAll(client.get(), "GET /slow HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    // Without this wait, the empty socket below could just mean that the request had not arrived
    // yet.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));

    char byte;
    // On an open connection with nothing to read, a non-blocking recv gives -1 and EAGAIN. A
    // closed connection would give 0 instead.
    EXPECT_EQ(::recv(client.get(), &byte, 1, MSG_DONTWAIT), -1) << "answered before release";
    EXPECT_EQ(errno, EAGAIN);

    server.release();
    const auto answer = readToEnd(client.get());
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_TRUE(answer.ends_with("at last")) << answer;
}

TEST(ScriptedHttpServerTest, StopsWhileAnAnswerIsStalled) {
    Fetched fetched;
    // Declared outside the block so that the server is destroyed while the client is still waiting
    // for its answer.
    std::thread client;
    {
        ScriptedHttpServer server;
        server.answer("GET", "/", {.stall = true});
        // The URL is copied into the thread, because the server may be gone while the thread runs.
        // The result is shared by reference and read only after join.
        client = std::thread([&fetched, url = server.url()] { fetched = fetch(url); });
        // Must stay an EXPECT: an ASSERT would return from the test with the thread still
        // joinable, and destroying such a thread terminates the program.
        EXPECT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    }
    client.join();
    EXPECT_NE(fetched.code, CURLE_OK) << "a stalled answer is dropped when the server stops";
}

TEST(ScriptedHttpServerTest, StopsWithoutWaitingForIdleConnections) {
    Curl client;  // outlives the server, holding its connection open
    const auto start = std::chrono::steady_clock::now();
    {
        ScriptedHttpServer server;
        server.answer("GET", "/", {});
        EXPECT_EQ(client.fetch(server.url()).status, 200);
    }
    // The server keeps idle connections for 60 s; stopping must not sit that out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(ScriptedHttpServerTest, CutAnswerLosesTheRestOfItsBody) {
    ScriptedHttpServer server;
    // The header still announces all ten bytes, but only the first four, "0123", are sent.
    server.answer("GET", "/cut", {.body = "0123456789", .cutAfter = 4});
    // Zero is a real cut before the first body byte and does not mean that the body is sent whole.
    server.answer("GET", "/empty", {.body = "0123456789", .cutAfter = 0});

    const auto cut = fetch(server.url("/cut"));
    EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(cut.body, "0123");
    EXPECT_NE(cut.headers.find("Content-Length: 10"), std::string::npos) << cut.headers;
    EXPECT_EQ(fetch(server.url("/empty")).code, CURLE_PARTIAL_FILE);
}

/// In a child process whose user may start `workersThatStart` threads beyond its own and the server's listening
/// thread: a server of 16 workers answers more connections than it has workers, and ends. Exits 0 when it did.
[[noreturn]] void serveWithFewThreads(rlim_t workersThatStart) {
    // A user of the child's own, so that no other process's threads count against the limit; the root user has none.
    // A thread started first lets a runtime that starts a helper thread with the first one (ThreadSanitizer's) do so
    // before the count.
    std::thread([] {}).join();
    // Each entry of this directory is one thread of the process.
    const auto tasks = static_cast<rlim_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
    // The extra 1 is for the listening thread. With one thread running and two workers allowed,
    // the limit is 1 + 1 + 2 = 4; with no workers it is 2.
    const rlimit limit{tasks + 1 + workersThatStart, tasks + 1 + workersThatStart};
    // The limit is set before the user changes, since raising a hard limit takes root's privilege.
    // Adding the process id gives children that run at the same time different users: process 1234
    // becomes user 3000001234.
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0 || ::setuid(3'000'000'000U + static_cast<uid_t>(::getpid())) != 0) {
        std::_Exit(2);
    }
    {
        ScriptedHttpServer server;
        server.answer("GET", "/", {.body = "served"});
        // Four connections exceed both worker counts that the test tries, two and zero. Each is
        // closed before the next one opens.
        for (int i = 0; i < 4; ++i) {
            const auto client = connectLoopback(server.port());
            if (!sendAll(client.get(), "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") ||
                !readToEnd(client.get()).ends_with("served")) {
                std::_Exit(3);
            }
        }
    }
    // Reached only after the server's destructor has returned, so exit code 0 also proves that the
    // server could stop. Code 2 stands for a failed setup and 3 for a connection not served.
    std::_Exit(0);
}

// On a busy machine the system may have no thread to give while a server starts its workers.
TEST(ScriptedHttpServerDeathTest, ServesWithTheThreadsThatTheSystemGives) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "limiting the threads of a child needs a user of its own, which only root can take";
    }
    for (const rlim_t workersThatStart : {rlim_t{2}, rlim_t{0}}) {
        SCOPED_TRACE(std::to_string(workersThatStart) + " workers can start");
        // EXPECT_EXIT runs the call in a child process, so the lowered limit and the changed user
        // do not affect the tests that follow.
        EXPECT_EXIT(serveWithFewThreads(workersThatStart), ::testing::ExitedWithCode(0), "");
    }
}

TEST(ScriptedHttpServerTest, HttpsPresentsTheIdentityGiven) {
    const auto identity = selfSignedLocalhost();
    ScriptedHttpServer server(identity);
    server.answer("GET", "/", {.body = "secure"});
    EXPECT_EQ(server.url(), "https://localhost:" + std::to_string(server.port()) + "/");

    // The certificate is its own issuer, so trusting it directly is enough for verification to
    // succeed.
    const auto trusted = fetch(server.url(), {.trustedPem = identity.certificateChainPem});
    EXPECT_EQ(trusted.code, CURLE_OK);
    EXPECT_EQ(trusted.body, "secure");
    EXPECT_EQ(fetch(server.url()).code, CURLE_PEER_FAILED_VERIFICATION);
    ASSERT_EQ(server.requestCount(), 1u) << "the untrusted handshake never became a request";
    EXPECT_TRUE(server.requests()[0].tls);
    // The client that rejected the certificate had already connected, so it counts as a connection
    // though not as a request.
    EXPECT_EQ(server.connectionCount(), 2u);
}

// A server that comes back on its port waits while another socket holds it, as a client's may have taken it in
// the moment between the two.
TEST(ScriptedHttpServerTest, ComesBackOnItsPortOnceAnotherSocketLetsGo) {
    const auto identity = selfSignedLocalhost();
    int port = 0;
    {
        ScriptedHttpServer first(identity);
        port = first.port();
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int taker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding is enough to hold the port; the socket never has to listen.
    ASSERT_EQ(::bind(taker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "port " << port;
    // The port comes free only after 300 ms, so the constructor below has to keep trying until
    // then. The jthread joins by itself at the end of the test.
    const std::jthread release([taker] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(taker);
    });

    // The optional lets the server be built inside the assertion and still live on after it.
    std::optional<ScriptedHttpServer> again;
    ASSERT_NO_THROW(again.emplace(identity, port));
    again->answer("GET", "/", {.body = "back"});
    EXPECT_EQ(fetch(again->url(), {.trustedPem = identity.certificateChainPem}).body, "back");
}

TEST(ScriptedHttpServerTest, RefusesAnUnusableIdentity) {
    auto identity = selfSignedLocalhost();
    const auto other = selfSignedLocalhost();
    // Each call makes a new key, so this key does not belong to this certificate, although both
    // are valid on their own.
    EXPECT_THROW(ScriptedHttpServer({identity.certificateChainPem, other.privateKeyPem}), std::runtime_error);
    EXPECT_THROW(ScriptedHttpServer({"not a certificate", identity.privateKeyPem}), std::runtime_error);
}

}  // namespace
}  // namespace vyn::test
