#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vyn/common/Cookie.h"
#include "vyn/framework/Export.h"
#include "vyn/ip/IpAddress.h"

namespace vyn::http {

/// What a transfer produced. Copies share the lists of locations and headers with the original.
///
/// Filled on the thread that runs the transfer, and the host's once onResponse or execute hands it over; nothing in
/// it is locked.
struct VYN_EXPORT Response {
    Response();

    /// The value of the first header of the last answer named `name`, ASCII case aside; "" when there is none.
    std::string getHeader(const std::string& name) const;

    /// The URL the host asked for.
    std::string url;
    /// The HTTP status of the final answer.
    long code = 0;
    /// The status a proxy gave to the tunnel (CONNECT) request.
    long connectCode = 0;
    /// Every "Location" header received, in order of arrival.
    std::shared_ptr<std::vector<std::string>> locations;
    /// The headers of the last answer; a new status line empties the list first.
    std::shared_ptr<std::vector<std::pair<std::string, std::string>>> headers;
    /// The cookies libcurl holds after the transfer.
    std::vector<vyn::common::Cookie> cookies;
    /// The received body, unless it went to a file.
    std::string body;
    vyn::ip::IpAddress localAddress;
    vyn::ip::IpAddress remoteAddress;
    /// A proxy was set for the request and its bypass list did not exempt the host.
    bool throughProxy = false;
    /// The scheme a proxy asked for: "BASIC", "NEGOTIATE", "NTLM" or "NONE"; empty when none asked.
    std::string proxyAuthenticationScheme;
};

}  // namespace vyn::http
