/*
 * Feeds XML answers to the response parser and checks what lands in the configuration: on-premises
 * services, edge servers, SIP routes and the X-Auth cookie. The helpers parse() and answer() wrap
 * small fragments into a whole response, so a test spells out only the part it is about. Besides
 * the full answer, the tests cover missing and empty elements, and hostile or broken input, which
 * must neither expand without bound nor pull in local files.
 */
#include "vyn/edge/EdgeConfigResponse.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace vyn::edge {
namespace {

// The configuration belongs to the caller, so a test can also look at what a failed parse left in
// it.
EdgeConfigResponse::Result parse(const std::string& body, EdgeConfig& config,
                                 std::vector<common::Cookie> cookies = {}) {
    HttpClientResponse response;
    response.statusCode = 200;
    response.body = body;
    response.cookies = std::move(cookies);
    return EdgeConfigResponse(response).parse(config);
}

// Both sections are present even when a fragment is empty, so answer("", kHttp) still has an empty
// serviceConfig element.
std::string answer(const std::string& services, const std::string& edge) {
    return "<?xml version=\"1.0\"?><getEdgeConfigResponse><serviceConfig>" + services + "</serviceConfig><edgeConfig>" +
           edge + "</edgeConfig></getEdgeConfigResponse>";
}

const std::string kHttp =
    "<httpEdgeServer><server><address>edge1.corp.localhost</address><tlsPort>443</tlsPort></server>"
    "<server><address>edge2.corp.localhost</address><tlsPort>8443</tlsPort></server></httpEdgeServer>";

// The value is a parameter so that a test can tell which of several X-Auth cookies was kept.
common::Cookie xAuth(long expiry, const std::string& value) {
    return common::Cookie("corp.localhost\tFALSE\t/\tTRUE\t" + std::to_string(expiry) + "\tX-Auth\t" + value);
}

TEST(EdgeConfigResponseTest, ReadsAFullAnswer) {
    // Covers a service with its servers out of order, one with the address directly under it, two
    // with errors, and a repeated name. The repeated entry must not replace or extend the first,
    // which keeps its two locations.
    const std::string services =
        "<service><name>_tarvo-zdv</name>"
        "<server><address>far.corp</address><port>8443</port><priority>20</priority><weight>1</weight></server>"
        "<server><address>near.corp</address><port>443</port><priority>10</priority><weight>1</weight></server>"
        "</service>"
        "<service><name>_flat</name><address>b.corp</address><port>1</port><priority>9</priority></service>"
        "<service><name>_missing</name><error>NameError</error></service>"
        "<service><name>_odd</name><error>Exploded</error></service>"
        "<service><name>_tarvo-zdv</name><server><address>duplicate</address></server></service>";
    // The odd port texts are deliberate: " 5061abc" reads as 5061, "abc" as 0, and "-1" wraps to
    // 4294967295. Of the two sipRequest elements only the first counts, but all its children
    // become routes, whatever their element name.
    const std::string edge =
        "<sipEdgeServer><server><address>sip.edge</address><tlsPort> 5061abc</tlsPort><udpPort>-1</udpPort>"
        "</server></sipEdgeServer>"
        "<xmppEdgeServer><server><address>xmpp.edge</address><tlsPort>abc</tlsPort></server></xmppEdgeServer>" +
        kHttp +
        "<turnEdgeServer><server><address>turn.edge</address><udpPort>3478</udpPort></server></turnEdgeServer>"
        "<sipRequest><route>sip:a</route><anything>sip:b</anything></sipRequest>"
        "<sipRequest><route>sip:ignored</route></sipRequest>";

    EdgeConfig config;
    ASSERT_EQ(parse(answer(services, edge), config, {xAuth(100, "old"), xAuth(200, "new")}),
              EdgeConfigResponse::SUCCESS);

    const OnPremService tarvo = config.getOnPremService("_tarvo-zdv");
    EXPECT_EQ(tarvo.error, OnPremService::NO_ERROR);
    ASSERT_EQ(tarvo.locations.size(), 2u);
    EXPECT_EQ(tarvo.locations[0].address, "near.corp") << "server entries are put in SRV order";
    EXPECT_EQ(tarvo.locations[1].address, "far.corp");
    EXPECT_EQ(tarvo.locations[1].port, 8443u);

    const OnPremService flat = config.getOnPremService("_flat");
    ASSERT_EQ(flat.locations.size(), 1u);
    EXPECT_EQ(flat.locations[0].address, "b.corp");
    // Without a server element, the service's own address, port and priority form its single
    // location.
    EXPECT_EQ(flat.locations[0].priority, 9u);

    const OnPremService missing = config.getOnPremService("_missing");
    EXPECT_EQ(missing.error, OnPremService::NAME_ERROR);
    // A service with an error still gets one location, with an empty address, so its list is not
    // empty.
    ASSERT_EQ(missing.locations.size(), 1u);
    EXPECT_TRUE(missing.locations[0].address.empty());
    // An error text other than the known NameError is kept as OTHER_ERROR instead of failing the
    // whole parse.
    EXPECT_EQ(config.getOnPremService("_odd").error, OnPremService::OTHER_ERROR);

    const auto sip = config.getSipEdgeService().locations;
    ASSERT_EQ(sip.size(), 1u);
    EXPECT_EQ(sip[0].tlsPort, 5061u);
    EXPECT_EQ(sip[0].udpPort, 4294967295u) << "a negative number wraps around";
    EXPECT_EQ(config.getXmppEdgeService().locations.at(0).tlsPort, 0u);
    const auto http = config.getHttpEdgeService().locations;
    ASSERT_EQ(http.size(), 2u);
    EXPECT_EQ(http[0], EdgeServiceLocation("edge1.corp.localhost", 443, 0));
    EXPECT_EQ(http[1], EdgeServiceLocation("edge2.corp.localhost", 8443, 0));
    EXPECT_EQ(config.getTurnEdgeService().locations.at(0).udpPort, 3478u);
    EXPECT_EQ(config.getSipRoutes(), (std::vector<std::string>{"sip:a", "sip:b"}));

    // Of two X-Auth cookies just one remains, here the second, which also has the later expiry.
    ASSERT_EQ(config.getCookies().size(), 1u);
    EXPECT_EQ(config.getCookies()[0].getValue(), "new");
}

TEST(EdgeConfigResponseTest, OnlyTheHttpEdgeServersAreMandatory) {
    EdgeConfig minimal;
    EXPECT_EQ(parse(answer("", kHttp), minimal), EdgeConfigResponse::SUCCESS);
    EXPECT_TRUE(minimal.getOnPremServices().empty());
    EXPECT_TRUE(minimal.getSipRoutes().empty());
    EXPECT_FALSE(minimal.getTurnEdgeService().isServiceAvailable());

    EdgeConfig withoutHttp;
    // The services and SIP servers come before the missing HTTP servers and are kept, while the
    // cookie that was passed in is not taken over.
    EXPECT_EQ(parse(answer("<service><name>_s</name></service>",
                           "<sipEdgeServer><server><address>sip.edge</address></server></sipEdgeServer>"),
                    withoutHttp, {xAuth(1, "x")}),
              EdgeConfigResponse::ELEMENT_DOES_NOT_EXIST);
    EXPECT_EQ(withoutHttp.getOnPremServices().size(), 1u) << "what was read before stays";
    EXPECT_TRUE(withoutHttp.getSipEdgeService().isServiceAvailable());
    EXPECT_TRUE(withoutHttp.getCookies().empty());

    EdgeConfig lastEmpty;
    // An empty last server makes the result ELEMENT_DOES_NOT_EXIST although the one before it is
    // stored. In the next case the same empty element comes first, and the parse succeeds.
    EXPECT_EQ(
        parse(answer("", "<httpEdgeServer><server><address>e</address></server><server/></httpEdgeServer>"), lastEmpty),
        EdgeConfigResponse::ELEMENT_DOES_NOT_EXIST);
    EXPECT_EQ(lastEmpty.getHttpEdgeService().locations.size(), 1u);
    EdgeConfig firstEmpty;
    EXPECT_EQ(parse(answer("", "<httpEdgeServer><server/><server><address>e</address></server></httpEdgeServer>"),
                    firstEmpty),
              EdgeConfigResponse::SUCCESS);
}

TEST(EdgeConfigResponseTest, ElementsWithoutTextReadAsEmpty) {
    EdgeConfig config;
    // The first address has a child element but no text and reads as empty, while its port is
    // still used. CDATA counts as ordinary text.
    ASSERT_EQ(parse(answer("",
                           "<httpEdgeServer><server><address><x/></address><tlsPort>1</tlsPort></server>"
                           "<server> </server>"
                           "<server><address><![CDATA[cdata.edge]]></address></server></httpEdgeServer>"),
                    config),
              EdgeConfigResponse::SUCCESS);
    const auto http = config.getHttpEdgeService().locations;
    ASSERT_EQ(http.size(), 3u);
    EXPECT_EQ(http[0], EdgeServiceLocation("", 1, 0));
    EXPECT_EQ(http[1], EdgeServiceLocation("", 0, 0)) << "white space alone is a server without content";
    EXPECT_EQ(http[2].host, "cdata.edge");
}

TEST(EdgeConfigResponseTest, BadInputFailsPromptlyOrStaysHarmless) {
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE getEdgeConfigResponse [<!ENTITY a \"aaaaaaaaaa\">";
    std::string previous = "a";
    for (const char* name : {"b", "c", "d", "e", "f", "g", "h", "i"}) {
        // Each entity repeats the one before it ten times. Starting from 10 characters in a, the
        // eight steps up to i would expand to 10^9 characters.
        bomb += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i) {
            bomb += "&" + previous + ";";
        }
        bomb += "\">";
        previous = name;
    }
    bomb += "]>" + answer("", "<httpEdgeServer><server><address>&i;</address></server></httpEdgeServer>");
    std::string deep = answer("", kHttp);
    for (int i = 0; i < 5000; ++i) {
        // The position is worked out anew each time, so every <n> goes right before the closing
        // root tag. The result is 5000 nested elements that are never closed.
        deep.insert(deep.size() - std::string("</getEdgeConfigResponse>").size(), "<n>");
    }
    // If the parser loaded this entity, the text of a local file would end up in the host name.
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE getEdgeConfigResponse [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
        answer("", "<httpEdgeServer><server><address>&x;</address></server></httpEdgeServer>");
    const std::string full = answer("", kHttp);

    for (const std::string& body : {std::string("not xml"), std::string(), full.substr(0, full.size() / 2), bomb, deep,
                                    external, std::string(std::size_t{20} * 1024 * 1024, '<')}) {
        EdgeConfig config;
        const auto result = parse(body, config);
        // Either outcome is accepted. A success must show no file content and no huge expanded
        // host, and a failure must leave the configuration as it was by default.
        if (result == EdgeConfigResponse::SUCCESS) {
            for (const auto& location : config.getHttpEdgeService().locations) {
                EXPECT_EQ(location.host.find("root:"), std::string::npos);
                EXPECT_LT(location.host.size(), 1000u);
            }
        } else {
            // The last body is 20 MiB long, so only its first 80 characters go into the failure
            // message.
            EXPECT_EQ(result, EdgeConfigResponse::PARSING_FAILURE) << body.substr(0, 80);
            EXPECT_TRUE(config == EdgeConfig());
        }
    }
}

TEST(EdgeConfigResponseTest, PrintsResultsByName) {
    std::ostringstream out;
    out << EdgeConfigResponse::PARSING_FAILURE << " " << EdgeConfigResponse::Result(7);
    EXPECT_EQ(out.str(), "PARSING_FAILURE 7");
}

}  // namespace
}  // namespace vyn::edge
