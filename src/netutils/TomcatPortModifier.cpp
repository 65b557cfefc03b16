#include "vyn/netutils/TomcatPortModifier.h"

#include "edge/model/GlobalEdgeStateSlot.h"
#include "platform/logger/Log.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/edge/ServiceRecord.h"
#include "vyn/http/HttpUtils.h"
#include "vyn/ip/IpUtils.h"
#include "vyn/netutils/GlobalEdgeStateController.h"

namespace vyn::netutils {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

constexpr char kTarvoZdvLabel[] = "_tarvo-zdv";

std::shared_ptr<edge::EdgeDetectionController> getEdgeDetectionControllerFromGES() {
    if (!GlobalEdgeStateController::isInitialized()) {
        return nullptr;
    }
    // Not getGlobalEdgeState: a state withdrawn since the question above is no reason to wait and throw.
    auto state = edge::GlobalEdgeStateSlot::peek();
    if (!state) {
        VYN_LOG_WARNING(kLogger) << "unable to get globalEdgeState";
        return nullptr;
    }
    return state->getEdgeDetectionController();
}

// Everything after the authority: path, query and fragment, whichever comes first.
std::string afterAuthority(const std::string& url) {
    const auto scheme = url.find("://");
    const auto authority = scheme == std::string::npos ? 0 : scheme + 3;
    const auto end = url.find_first_of("/?#", authority);
    return end == std::string::npos ? std::string() : url.substr(end);
}

}  // namespace

TomcatPortModifier::TomcatPortModifier() = default;

TomcatPortModifier::TomcatPortModifier(const std::shared_ptr<edge::EdgeDetectionController>& controller)
    : controller_(controller) {}

std::string TomcatPortModifier::changeDefaultTomcatPort(const std::string& url) {
    if (http::HttpUtils::extractPortFromHttpUrl(url) != DEFAULT_TOMCAT_PORT) {
        return url;
    }
    const std::uint32_t port = getTomcatPort();
    if (port == DEFAULT_TOMCAT_PORT) {
        return url;
    }
    // A URL without a host ("https:///path") has nothing to put the port on.
    const std::string host = http::HttpUtils::extractHostFromHttpUrl(url);
    const std::string authority = host.empty() ? std::string() : ip::IpUtils::appendPortToAddress(host, port);
    if (authority.empty()) {
        return url;
    }
    const std::string scheme = http::HttpUtils::extractProtocolFromHttpUrl(url);
    std::string rewritten = scheme.empty() ? std::string() : scheme + "://";
    rewritten += authority + afterAuthority(url);
    VYN_LOG_INFO(kLogger) << "modified url to use port: " << port;
    return rewritten;
}

std::uint32_t TomcatPortModifier::getTomcatPort() {
    if (controller_.expired()) {
        controller_ = getEdgeDetectionControllerFromGES();
    }
    auto controller = controller_.lock();
    if (!controller) {
        VYN_LOG_WARNING(kLogger) << "failed to get edge detection controller";
        return DEFAULT_TOMCAT_PORT;
    }
    for (const auto& record : controller->getInternalServiceRecords(false)) {
        if (record.recordName.find(kTarvoZdvLabel) != 0) {
            continue;
        }
        for (const auto& endpoint : record.endpoints) {
            if (endpoint.port != 0 && endpoint.port != DEFAULT_TOMCAT_PORT) {
                return endpoint.port;
            }
        }
    }
    return DEFAULT_TOMCAT_PORT;
}

}  // namespace vyn::netutils
