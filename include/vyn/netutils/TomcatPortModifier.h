#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn::edge {
class EdgeDetectionController;
}

namespace vyn::netutils {

/// Rewrites a URL on the default port 8443 to the port that DNS discovery found for the enterprise's ZDV service
/// (the first target of the "_tarvo-zdv" record whose port is neither 0 nor 8443). Without discovery the URL stays.
///
/// Refers to the detection controller weakly and never keeps it alive. One thread at a time per instance; a call may
/// wait while the edge state is being started.
class VYN_EXPORT TomcatPortModifier {
public:
    static constexpr std::uint32_t DEFAULT_TOMCAT_PORT = 8443;

    TomcatPortModifier();
    explicit TomcatPortModifier(const std::shared_ptr<edge::EdgeDetectionController>& controller);

    std::string changeDefaultTomcatPort(const std::string& url);

private:
    std::uint32_t getTomcatPort();

    std::weak_ptr<edge::EdgeDetectionController> controller_;
};

}  // namespace vyn::netutils
