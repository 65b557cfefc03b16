/*
 * Turns the body of an edge configuration answer, an XML document, into entries of an EdgeConfig.
 * parse() runs the readers one after another; each looks up an absolute path through getNodeSet()
 * and writes what it finds straight into the caller's config. Missing on-prem services, SIP, XMPP
 * or TURN servers and SIP routes are logged, and reading goes on. An unreadable document or a
 * failed HTTP group makes parse() return early. Nothing is rolled back, so on-prem services and
 * the SIP and XMPP groups may already be in the config by then.
 */
#include "vyn/edge/EdgeConfigResponse.h"

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "edge/config/EdgeXml.h"
#include "framework/util/Ascii.h"
#include "framework/util/NameTable.h"
#include "platform/dnsutils/ServiceResourceRecordSorter.h"
#include "platform/logger/Log.h"
#include "platform/xml/XmlDocument.h"
#include "vyn/platform/ServiceResourceRecord.h"

namespace vyn::edge {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

using Result = EdgeConfigResponse::Result;

constexpr auto kResultNames = nameTable<Result>({
    {EdgeConfigResponse::SUCCESS, "SUCCESS"},
    {EdgeConfigResponse::PARSING_FAILURE, "PARSING_FAILURE"},
    {EdgeConfigResponse::ELEMENT_DOES_NOT_EXIST, "ELEMENT_DOES_NOT_EXIST"},
});

// The texts that an error element may carry; parseOnPremService() turns a text not listed here
// into OTHER_ERROR. EMPTY_SERVER_ENTRY is absent because the parser sets it itself.
constexpr auto kServiceErrors = nameTable<OnPremService::Error>({
    {OnPremService::FORMAT_ERROR, "FormatError"},
    {OnPremService::SERVER_ERROR, "ServerError"},
    {OnPremService::NAME_ERROR, "NameError"},
    {OnPremService::NOT_IMPLEMENTED, "NotImplemented"},
    {OnPremService::REFUSED, "Refused"},
});

constexpr const char* kServicesPath = "/getEdgeConfigResponse/serviceConfig/service";
constexpr const char* kSipRoutesPath = "/getEdgeConfigResponse/edgeConfig/sipRequest";

}  // namespace

/// The element's text as a signed 32-bit decimal number, read as far as it goes: leading blanks, a sign, then
/// digits up to the first other character. `fallback` when no digit comes or the number does not fit.
int getIntFromNode(const xml::Node& node, int fallback) {
    const std::string text = node.text();
    std::string_view rest = text;
    while (!rest.empty() && ascii::isSpace(rest.front())) {
        rest.remove_prefix(1);
    }
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    long long value = 0;
    bool digits = false;
    for (const char c : rest) {
        if (!ascii::isDigit(c)) {
            break;
        }
        digits = true;
        value = value * 10 + (c - '0');
        // The limit is one above the largest int, so that 2147483648 survives until the sign is
        // applied: "-2147483648" is accepted, while "2147483648" is turned down by the range check
        // below. Returning here also keeps `value` from overflowing, however many digits follow.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
            return fallback;
        }
    }
    value = negative ? -value : value;
    if (!digits || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return fallback;
    }
    return static_cast<int>(value);
}

namespace {

/// A number stored unchanged into an unsigned member: a negative one wraps around.
unsigned int numberOf(const xml::Node& node) {
    // "-1" becomes 4294967295 with a 32-bit unsigned int. Text without a number becomes 0, which
    // cannot be told from a written 0.
    return static_cast<unsigned int>(getIntFromNode(node, 0));
}

}  // namespace

// `node` is the first child of a server element and the loop follows its siblings. Names other
// than the three are skipped, and a repeated element overwrites the earlier value. A server
// without children adds no location; with a child it adds exactly one, in which members not
// mentioned keep their defaults.
Result parseEdgeServer(xml::Node node, EdgeService& service) {
    if (!node) {
        return EdgeConfigResponse::ELEMENT_DOES_NOT_EXIST;
    }
    EdgeServiceLocation location;
    for (; node; node = node.next()) {
        if (node.name() == "tlsPort") {
            location.tlsPort = numberOf(node);
        } else if (node.name() == "udpPort") {
            location.udpPort = numberOf(node);
        } else if (node.name() == "address") {
            location.host = node.text();
        }
    }
    service.locations.push_back(std::move(location));
    return EdgeConfigResponse::SUCCESS;
}

// The same walk over siblings, but it fills the caller's location and leaves storing it to the
// caller. parseOnPremService() starts it either at a server's first child or at an address element
// in the middle of a service.
Result parseOnPremServer(xml::Node node, OnPremServiceLocation& location) {
    if (!node) {
        return EdgeConfigResponse::ELEMENT_DOES_NOT_EXIST;
    }
    for (; node; node = node.next()) {
        if (node.name() == "priority") {
            location.priority = numberOf(node);
        } else if (node.name() == "weight") {
            location.weight = numberOf(node);
        } else if (node.name() == "port") {
            location.port = numberOf(node);
        } else if (node.name() == "address") {
            location.address = node.text();
        }
    }
    return EdgeConfigResponse::SUCCESS;
}

/// Puts the servers of a service into the order in which they are to be tried, as for SRV records.
void sortOnPremServiceLocations(OnPremService& service) {
    std::vector<dns::ServiceResourceRecord> records;
    records.reserve(service.locations.size());
    for (const auto& location : service.locations) {
        // The order here is priority, weight, port, address, while the location below is rebuilt
        // as address, port, priority, weight. Swapped numbers would still compile, so both lists
        // need care when changed.
        records.emplace_back(location.priority, location.weight, location.port, location.address);
    }
    dns::ServiceResourceRecordSorter(records).sortRecords();
    // The list is rebuilt from the sorted records, so only the four values carried by a record
    // survive; a further member of a location would be lost here.
    service.locations.clear();
    for (const auto& record : records) {
        service.locations.push_back({record.getTarget(), record.getPort(), record.getPriority(), record.getWeight()});
    }
}

// Builds one service and hands it to `config` even when an error was noted; a single child node is
// enough for SUCCESS. `service.error` keeps the last problem met: an empty server followed by an
// error element "Refused" ends as REFUSED.
Result parseOnPremService(xml::Node node, EdgeConfig& config) {
    if (!node) {
        return EdgeConfigResponse::ELEMENT_DOES_NOT_EXIST;
    }
    OnPremService service;
    service.error = OnPremService::NO_ERROR;
    bool serverElementRead = false;
    for (; node; node = node.next()) {
        if (node.name() == "name") {
            service.name = node.text();
        } else if (node.name() == "server") {
            OnPremServiceLocation location;
            if (parseOnPremServer(node.firstChild(), location) == EdgeConfigResponse::SUCCESS) {
                service.locations.push_back(std::move(location));
                serverElementRead = true;
            } else {
                // The name is the one read so far, so it is still missing from the message when
                // the name element follows the server.
                VYN_LOG_WARNING(kLogger) << "failed to parse on prem server for : " << service.name;
                service.error = OnPremService::EMPTY_SERVER_ENTRY;
            }
        } else if (node.name() == "address") {
            // The flat form: this element and its following siblings make one location.
            OnPremServiceLocation location;
            // The node is not null here, so the result needs no check. The outer loop then passes
            // over the same siblings, where port, priority and weight match no branch.
            parseOnPremServer(node, location);
            service.locations.push_back(std::move(location));
        } else if (node.name() == "error") {
            VYN_LOG_WARNING(kLogger) << "Error within service";
            // Gives the failed service one empty location, so its list has an entry even when the
            // error is its only content.
            service.locations.emplace_back();
            service.error = kServiceErrors.parse(node.text()).value_or(OnPremService::OTHER_ERROR);
        }
    }
    // A single parsed server element makes the whole list sorted, flat and empty locations
    // included. Without one, the locations stay in document order.
    if (serverElementRead) {
        sortOnPremServiceLocations(service);
    }
    config.addOnPremService(service);
    return EdgeConfigResponse::SUCCESS;
}

Result parseSipRequest(const xml::Document& doc, const char* xpath, EdgeConfig& config) {
    xml::QueryResult found;
    const Result lookup = getNodeSet(doc, xpath, found);
    if (lookup != EdgeConfigResponse::SUCCESS) {
        return lookup;
    }
    // Only the first match is read. front() is valid because getNodeSet() reports SUCCESS only
    // with at least one node.
    const xml::Node routes = found.nodes.front();
    for (xml::Node child = routes.firstChild(); child; child = child.next()) {
        if (child.isElement()) {
            config.addSipRoute(child.text());
        }
    }
    // The condition is the whole "or" expression. Routes already in `config` count too, so failure
    // means that it holds none and the element has no child node.
    return !config.getSipRoutes().empty() || routes.hasChildren() ? EdgeConfigResponse::SUCCESS
                                                                  : EdgeConfigResponse::ELEMENT_DOES_NOT_EXIST;
}

namespace {

// Pairs a path with the setter for its result, so that one reader serves the SIP, XMPP, HTTP and
// TURN groups.
struct EdgeServerGroup {
    const char* path;
    void (EdgeConfig::*store)(const EdgeService&);
};

/// Reads one group of edge servers into `config`; the result is the look-up's, or that of its last server.
Result parseEdgeServerGroup(const xml::Document& doc, const EdgeServerGroup& group, EdgeConfig& config) {
    xml::QueryResult found;
    Result result = getNodeSet(doc, group.path, found);
    if (result != EdgeConfigResponse::SUCCESS) {
        return result;
    }
    // One EdgeService collects the locations of all servers in the group, in document order. When
    // the look-up fails, the setter is not called and `config` keeps what it had.
    EdgeService service;
    for (const xml::Node& server : found.nodes) {
        result = parseEdgeServer(server.firstChild(), service);
    }
    (config.*group.store)(service);
    // The group is stored by now, whatever the result. With two servers of which the last has no
    // children, `config` gets one location and the caller sees ELEMENT_DOES_NOT_EXIST.
    return result;
}

void parseOnPremServices(const xml::Document& doc, EdgeConfig& config) {
    xml::QueryResult found;
    Result result = getNodeSet(doc, kServicesPath, found);
    if (result == EdgeConfigResponse::SUCCESS) {
        for (const xml::Node& service : found.nodes) {
            result = parseOnPremService(service.firstChild(), config);
        }
    }
    if (result != EdgeConfigResponse::SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "Failed to find services in response";
    }
}

}  // namespace

Result EdgeConfigResponse::parse(EdgeConfig& config) const {
    const auto doc = xml::Document::parse(response_.body);
    // Logged before the check below, so that a body that cannot be parsed shows up in the log as
    // well.
    VYN_LOG_DEBUG(kLogger) << "Response body: " << log::pii(response_.body);
    if (!doc) {
        VYN_LOG_ERROR(kLogger) << "Failed to parse xml response";
        return PARSING_FAILURE;
    }
    parseOnPremServices(*doc, config);

    if (parseEdgeServerGroup(*doc,
                             {"/getEdgeConfigResponse/edgeConfig/sipEdgeServer/server", &EdgeConfig::setSipEdgeService},
                             config) != SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "Failed to find sipEdgeServer in response";
    }
    if (parseEdgeServerGroup(
            *doc, {"/getEdgeConfigResponse/edgeConfig/xmppEdgeServer/server", &EdgeConfig::setXmppEdgeService},
            config) != SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "Failed to find xmppEdgeServer in response";
    }
    const Result http = parseEdgeServerGroup(
        *doc, {"/getEdgeConfigResponse/edgeConfig/httpEdgeServer/server", &EdgeConfig::setHttpEdgeService}, config);
    if (http != SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "Failed to find httpEdgeServer in response";
        // The HTTP group is the one whose failure ends the parsing; TURN servers, SIP routes and
        // cookies are then not taken over.
        return http;
    }
    const Result turn = parseEdgeServerGroup(
        *doc, {"/getEdgeConfigResponse/edgeConfig/turnEdgeServer/server", &EdgeConfig::setTurnEdgeService}, config);
    if (turn != SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "Failed to find turnEdgeServer in response. Result is : " << turn;
    }
    if (parseSipRequest(*doc, kSipRoutesPath, config) != SUCCESS) {
        VYN_LOG_WARNING(kLogger) << "Failed to find sipRequestServer in response";
    }
    for (const auto& cookie : response_.cookies) {
        config.addCookie(cookie);
    }
    return SUCCESS;
}

std::ostream& operator<<(std::ostream& os, EdgeConfigResponse::Result result) {
    return kResultNames.print(os, result);
}

}  // namespace vyn::edge
