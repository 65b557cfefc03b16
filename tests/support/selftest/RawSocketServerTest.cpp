/*
 * Checks with curl that RawSocketServer sends exactly the bytes it was given, even a broken
 * response, and keeps each request as raw text.
 */
#include "support/RawSocketServer.h"

#include <gtest/gtest.h>

#include "selftest/Curl.h"

namespace vyn::test {
namespace {

TEST(RawSocketServerTest, SendsItsBytesAndRecordsTheRequestAsSent) {
    RawSocketServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    const auto fetched = fetch(server.url("/raw"), {.body = "a=1", .headers = {"X-Probe: raw"}});
    // Three of the ten announced bytes arrive before the connection ends, so curl reports a
    // partial transfer but still hands over "abc".
    EXPECT_EQ(fetched.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(fetched.body, "abc");

    ASSERT_EQ(server.received().size(), 1u);
    const std::string request = server.received()[0];
    EXPECT_EQ(request.rfind("POST /raw HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n", 0), 0u)
        << request;
    EXPECT_NE(request.find("\r\nX-Probe: raw\r\n"), std::string::npos) << request;
    EXPECT_TRUE(request.ends_with("\r\n\r\na=1")) << request;
}

TEST(RawSocketServerTest, ScriptsEachConnection) {
    // Connections are numbered from 0. The first gets an empty reply, which curl reports as
    // CURLE_GOT_NOTHING; the second gets a complete response without a body.
    RawSocketServer server([](const std::string&, std::size_t connection) {
        return RawSocketServer::Reply{connection == 0 ? "" : "HTTP/1.1 204 No Content\r\n\r\n"};
    });
    EXPECT_EQ(fetch(server.url()).code, CURLE_GOT_NOTHING);
    EXPECT_EQ(fetch(server.url()).status, 204);
    EXPECT_EQ(server.connectionCount(), 2u);
}

}  // namespace
}  // namespace vyn::test
