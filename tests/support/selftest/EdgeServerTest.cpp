/*
 * Exercises the EdgeServer and LoopbackEnterprise fixtures from outside, with libcurl requests and
 * DNS queries over UDP, and compares the answers with the counters that the fixtures keep. The
 * EdgeServerTest cases each get an enterprise of their own, so sessions and counts start anew. A
 * login yields the X-Auth cookie that later requests present to either edge, and the path from
 * throughEdge() makes an edge forward a request to the internal service. The enterprise test
 * covers name resolution and reaches the service without an edge.
 */
#include "support/EdgeServer.h"

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "selftest/Curl.h"
#include "selftest/DnsQuery.h"
#include "support/LoopbackEnterprise.h"

namespace vyn::test {
namespace {

using Enterprise = LoopbackEnterprise;

// The first path segment names the realm's domain. The query is appended as it is, so it must
// bring its own question mark.
std::string configPath(const EdgeRealm& realm, const std::string& query = "?service_name=_tarvo-zdv") {
    return "/" + realm.domainSegment() + "/get_edge_config" + query;
}

std::string basic(const std::string& user, const std::string& password) {
    const std::string pair = user + ":" + password;
    // EVP_EncodeBlock writes four characters for every three bytes or part of them, and a
    // terminating zero. A pair of 10 bytes needs 4 * ((10 + 2) / 3) + 1 = 17 bytes; the returned
    // length, 16, leaves out the zero, which the resize below cuts off.
    std::string encoded(4 * ((pair.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                        reinterpret_cast<const unsigned char*>(pair.data()), static_cast<int>(pair.size()));
    encoded.resize(static_cast<std::size_t>(length));
    return "Authorization: Basic " + encoded;
}

/// The X-Auth value that an answer's Set-Cookie header carries, or "" without one.
std::string sessionCookie(const Fetched& fetched) {
    std::smatch match;
    static const std::regex kSetCookie("Set-Cookie: X-Auth=([0-9a-f]*);");
    // The value may be empty in this pattern, so a cookie that is set to nothing reads the same as
    // no cookie.
    return std::regex_search(fetched.headers, match, kSetCookie) ? match[1].str() : "";
}

// Binds without SO_REUSEADDR, so the attempt fails while another socket holds the port, even one
// that is bound but not listening. The probe's own socket is closed before the answer, which
// leaves a free port free.
bool canBind(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

class EdgeServerTest : public ::testing::Test {
protected:
    // Each call opens a connection of its own, so only the headers given here carry a session from
    // one request to the next. The enterprise's root is the only trust anchor: when the edge's
    // certificate does not chain to it, the result has an error code and status 0.
    Fetched get(std::size_t edge, const std::string& path, std::vector<std::string> headers = {}) {
        return fetch(enterprise.edge(edge).url(path),
                     {.headers = std::move(headers), .trustedPem = enterprise.rootPem()});
    }
    // Logs in at the first edge, which adds to that edge's request count and to the realm's
    // logins. A failure is recorded but does not end the test; the cookie is then likely empty, so
    // a caller that depends on it should assert that it is not.
    std::string login() {
        const auto answer = get(0, configPath(enterprise.realm()), {basic(Enterprise::kUser, Enterprise::kPassword)});
        EXPECT_EQ(answer.status, 200) << answer.body;
        return sessionCookie(answer);
    }
    // Puts the segment that names the internal service and its port before the path, which must
    // start with a slash.
    std::string throughEdge(const std::string& path) {
        return "/" + enterprise.realm().serviceSegment(Enterprise::kServiceHost, enterprise.servicePort()) + path;
    }

    Enterprise enterprise;
};

TEST(EdgePathSegmentTest, IsUnpaddedBase64url) {
    EXPECT_EQ(base64urlEncode("corp.localhost"), "Y29ycC5sb2NhbGhvc3Q");
    EXPECT_EQ(base64urlEncode("corp.localhost/https/app.corp.internal/8443"),
              "Y29ycC5sb2NhbGhvc3QvaHR0cHMvYXBwLmNvcnAuaW50ZXJuYWwvODQ0Mw");
    // The lengths 0 to 3 cover each remainder of a division by three. The last text encodes to
    // "__79Pz4", where standard base64 would give "//79Pz4=", so it also covers the characters in
    // which the two alphabets differ.
    for (const std::string text : {"", "a", "ab", "abc", "\xff\xfe\xfd?>"}) {
        EXPECT_EQ(base64urlDecode(base64urlEncode(text)).value_or("<none>"), text);
    }
    EXPECT_EQ(base64urlDecode("Y29ycC5sb2NhbGhvc3Q=").value_or(""), "corp.localhost") << "padding is allowed";
    EXPECT_FALSE(base64urlDecode("a+b").has_value());
    // Five characters are one full group of four and a single one left over, whose six bits cannot
    // make a byte.
    EXPECT_FALSE(base64urlDecode("abcde").has_value());
}

TEST_F(EdgeServerTest, LogsInWithAPasswordOrATokenAndAnswersTheConfiguration) {
    const auto answer = get(0, configPath(enterprise.realm()), {basic(Enterprise::kUser, Enterprise::kPassword)});
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.headers.find("Server: QZ_E"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        answer.headers,
        std::regex("Set-Cookie: X-Auth=[0-9a-f]{48}; Domain=corp.localhost; Path=/; Max-Age=3600; Secure")))
        << answer.headers;
    // The first edge alone was asked, yet its answer must list both edges with their ports.
    for (const auto& edge : {0, 1}) {
        EXPECT_NE(answer.body.find("<address>" + enterprise.edge(edge).host() + "</address><tlsPort>" +
                                   std::to_string(enterprise.edge(edge).port()) + "</tlsPort>"),
                  std::string::npos)
            << answer.body;
    }
    EXPECT_NE(answer.body.find("<name>_tarvo-zdv</name><server><address>app.corp.localhost</address><port>" +
                               std::to_string(enterprise.servicePort()) + "</port>"),
              std::string::npos);
    EXPECT_NE(get(1, configPath(enterprise.realm(), "?service_name=_other"),
                  {basic(Enterprise::kUser, Enterprise::kPassword)})
                  .body.find("<name>_other</name><error>"),
              std::string::npos)
        << "a service it does not know is named with an error";

    EXPECT_EQ(
        get(1, configPath(enterprise.realm()), {"Authorization: Bearer " + std::string(Enterprise::kToken)}).status,
        200);
    const auto refused = get(0, configPath(enterprise.realm()), {basic(Enterprise::kUser, "wrong")});
    EXPECT_EQ(refused.status, 401);
    EXPECT_NE(refused.headers.find("Server: QZ_E"), std::string::npos);
    EXPECT_EQ(get(0, configPath(enterprise.realm()), {"Authorization: Bearer nope"}).status, 401);
    EXPECT_EQ(get(0, "/" + base64urlEncode("other.domain") + "/get_edge_config",
                  {basic(Enterprise::kUser, Enterprise::kPassword)})
                  .status,
              404);
    // The three logins are the password at the first edge, the query for the unknown service and
    // the token at the second. The wrong password and the unknown token are the two refusals; the
    // 404 for a foreign domain counts as neither.
    EXPECT_EQ(enterprise.realm().logins(), 3u);
    EXPECT_EQ(enterprise.realm().refusedLogins(), 2u);
    // The refused requests and the one for the foreign domain count here too; the two sent to the
    // second edge do not.
    EXPECT_EQ(enterprise.edge(0).requestCount("/get_edge_config"), 4u);
}

TEST_F(EdgeServerTest, ForwardsOnlyWithALiveSessionOrAKnownToken) {
    // Echoes the target, so that the body shows whether path and query arrived without the edge's
    // segment. Status 201 and the extra header tell the service's answer from one made by the
    // edge.
    enterprise.service().fallback([](const ReceivedRequest& request) {
        return Answer{.status = 201, .body = "inside " + request.target, .headers = {{"X-Internal", "yes"}}};
    });
    EXPECT_EQ(get(0, throughEdge("/a?b=1")).status, 407) << "no session yet";
    const std::string cookie = login();
    ASSERT_FALSE(cookie.empty());

    const auto forwarded = get(1, throughEdge("/a?b=1"), {"Cookie: other=1; X-Auth=" + cookie});
    EXPECT_EQ(forwarded.status, 201) << "a session of edge1 is good on edge2";
    EXPECT_EQ(forwarded.body, "inside /a?b=1");
    EXPECT_NE(forwarded.headers.find("X-Internal: yes"), std::string::npos);
    EXPECT_NE(forwarded.headers.find("Via: 1.1 edge2.corp.localhost"), std::string::npos);
    EXPECT_EQ(forwarded.headers.find("QZ_E"), std::string::npos) << "the internal service answered";
    const auto seen = enterprise.service().requests();
    // Exactly one: the request that was answered with 407 must not have reached the service.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Host"), "app.corp.localhost:" + std::to_string(enterprise.servicePort()));
    EXPECT_EQ(seen[0].header("Via"), "1.1 edge2.corp.localhost");
    EXPECT_EQ(seen[0].header("Cookie"), "other=1") << "the session cookie is the edge's own";

    EXPECT_EQ(get(0, throughEdge("/t"), {"X-EdgeAuth: Bearer " + std::string(Enterprise::kToken)}).status, 201);
    EXPECT_EQ(get(0, throughEdge("/t"), {"Authorization: Bearer " + std::string(Enterprise::kToken)}).status, 201);
    EXPECT_EQ(enterprise.service().requests().back().header("X-EdgeAuth"), std::nullopt);
    const auto badToken = get(0, throughEdge("/t"), {"Authorization: Bearer stale"});
    EXPECT_EQ(badToken.status, 403);
    EXPECT_NE(badToken.headers.find("Server: QZ_E"), std::string::npos);
    EXPECT_EQ(get(0, "/" + enterprise.realm().serviceSegment("elsewhere.corp.localhost", 443) + "/x",
                  {"Cookie: X-Auth=" + cookie})
                  .status,
              502)
        << "only the internal services are reached";
    // One request with the cookie and two with a token. Those answered with 407, 403 and 502 do
    // not count as forwarded.
    EXPECT_EQ(enterprise.realm().forwarded(), 3u);

    enterprise.realm().expireSessions();
    // The same cookie worked before, so the 407 comes from the expiry alone.
    EXPECT_EQ(get(0, throughEdge("/a"), {"Cookie: X-Auth=" + cookie}).status, 407);
}

TEST_F(EdgeServerTest, RenewsASessionAndEndsItWithTtlZero) {
    enterprise.service().answer("GET", "/a", {.body = "ok"});
    const std::string cookie = login();
    const std::string refresh = "/" + enterprise.realm().domainSegment() + "/get_edge_refresh";
    EXPECT_EQ(get(0, refresh).status, 401) << "no cookie";

    const auto renewed = get(1, refresh + "?service_name=_tarvo-zdv", {"Cookie: X-Auth=" + cookie});
    EXPECT_EQ(renewed.status, 200);
    // Renewal keeps the value: the client goes on with the cookie it has. The request went to the
    // second edge though the login was at the first.
    EXPECT_EQ(sessionCookie(renewed), cookie);
    EXPECT_EQ(enterprise.realm().refreshes(), 1u);

    EXPECT_EQ(get(0, refresh + "?ttl=0", {"Cookie: X-Auth=" + cookie}).status, 200);
    EXPECT_EQ(enterprise.realm().sessionEnds(), 1u);
    EXPECT_EQ(enterprise.realm().liveSessions(), 0u);
    // The ended session is refused on both paths, but with different statuses: 407 when
    // forwarding, 401 when refreshing.
    EXPECT_EQ(get(0, throughEdge("/a"), {"Cookie: X-Auth=" + cookie}).status, 407);
    EXPECT_EQ(get(0, refresh, {"Cookie: X-Auth=" + cookie}).status, 401);
}

TEST_F(EdgeServerTest, DiesAndComesBackOnItsPortAndFailsAsTold) {
    EdgeServer& edge = enterprise.edge(0);
    const int port = edge.port();
    edge.stop();
    // No credentials are needed here, as the connection itself must fail.
    EXPECT_EQ(get(0, configPath(enterprise.realm())).code, CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(canBind(port)) << "no other program is given the port of an edge that is away";
    edge.start();
    EXPECT_EQ(edge.port(), port);
    EXPECT_EQ(get(0, configPath(enterprise.realm()), {basic(Enterprise::kUser, Enterprise::kPassword)}).status, 200);

    edge.failWith(Answer{.status = 503, .body = "busy"});
    const auto busy = get(0, configPath(enterprise.realm()), {basic(Enterprise::kUser, Enterprise::kPassword)});
    EXPECT_EQ(busy.status, 503);
    EXPECT_NE(busy.headers.find("Server: QZ_E"), std::string::npos);
    // The set failure stays in force until it is taken back with nullopt.
    edge.failWith(std::nullopt);
    EXPECT_EQ(get(0, configPath(enterprise.realm()), {basic(Enterprise::kUser, Enterprise::kPassword)}).status, 200);
    // The three are the login after the restart, the one answered with 503 and the last one.
    EXPECT_EQ(edge.requestCount(), 3u) << "the request to the stopped server never arrived";
    // The 503 was given in place of a login, so only the requests before and after it count.
    EXPECT_EQ(enterprise.realm().logins(), 2u);
}

/// The answer count and response code of a query for `name` of `type`, or {-1, -1} without an answer.
std::pair<int, int> ask(const std::string& address, unsigned short port, const std::string& name, std::uint16_t type) {
    const auto reply = askDns(address, port, name, type, std::chrono::seconds(2));
    // A DNS header takes 12 bytes; askDns returns an empty reply when nothing came in time or the
    // port is closed.
    if (reply.size() < 12) {
        return {-1, -1};
    }
    // Bytes 6 and 7 hold the answer count, high byte first, so 0 and 2 give 2. The low four bits
    // of byte 3 are the response code: 0 for success, 3 for a name that does not exist.
    return {reply[6] << 8 | reply[7], reply[3] & 0x0f};
}

TEST(LoopbackEnterpriseTest, NamesTheInternalServiceOnlyFromInside) {
    LoopbackEnterprise enterprise;
    const auto address = enterprise.nameServerAddress();
    const auto port = enterprise.nameServerPort();
    EXPECT_EQ(ask(address, port, "_movra-edge._tls.corp.localhost", kDnsTypeSrv), std::make_pair(2, 0));
    EXPECT_EQ(ask(address, port, "_tarvo-zdv._tcp.corp.localhost", kDnsTypeSrv), std::make_pair(0, 3))
        << "no such domain";
    EXPECT_EQ(ask(address, port, "edge2.corp.localhost", kDnsTypeA), std::make_pair(1, 0));

    enterprise.goInside();
    EXPECT_TRUE(enterprise.isInside());
    // Asked at once, without waiting: goInside() must have the new records in effect when it
    // returns. The edges' records stay as they were.
    EXPECT_EQ(ask(address, port, "_tarvo-zdv._tcp.corp.localhost", kDnsTypeSrv), std::make_pair(1, 0));
    EXPECT_EQ(ask(address, port, "_movra-edge._tls.corp.localhost", kDnsTypeSrv), std::make_pair(2, 0));
    enterprise.goOutside();
    EXPECT_EQ(ask(address, port, "_tarvo-zdv._tcp.corp.localhost", kDnsTypeSrv), std::make_pair(0, 3));
    enterprise.silenceDns();
    EXPECT_EQ(ask(address, port, "edge1.corp.localhost", kDnsTypeA), std::make_pair(-1, -1));
    enterprise.restoreDns();
    EXPECT_EQ(ask(address, port, "edge1.corp.localhost", kDnsTypeA), std::make_pair(1, 0));

    enterprise.service().answer("GET", "/hello", {.body = "hi"});
    // Goes to the service directly, with the enterprise's root as the only trust anchor, so the
    // handshake fails unless the certificate fits the host in the URL.
    const auto direct = fetch(enterprise.serviceUrl("/hello"), {.trustedPem = enterprise.rootPem()});
    EXPECT_EQ(direct.code, CURLE_OK) << "the certificate names the service and chains to the root";
    EXPECT_EQ(direct.body, "hi");
}

}  // namespace
}  // namespace vyn::test
