// A host outside the project, built against the installed library alone. README.md shows this program.
#include <iostream>
#include <string>

#include <vyn/http/HttpUtils.h>
#include <vyn/ip/IpAddress.h>
#include <vyn/netutils/GlobalInit.h>
#include <vyn/platform/Logger.h>

int main() {
    // The library logs through a sink that the host chooses; here, standard error.
    auto& log = VYN::vynlogger::LogController::GetInstance();
    log.setLevel(VYN_LOG_LEVEL_INFO);
    log.setSink(
        [](const VYN::vynlogger::LogRecord& record) { std::cerr << record.logger << ": " << record.message << '\n'; });

    if (vyn::netutils::GlobalInit() != 0) {
        std::cerr << "libcurl could not be initialised\n";
        return 1;
    }

    const std::string url = "https://[2001:db8::10]:8443/edge/config?service_name=xmpp";
    const std::string host = vyn::http::HttpUtils::extractHostFromHttpUrl(url);
    const auto address = vyn::ip::IpAddress::createIpAddress(host);
    std::cout << "host " << host << (address.isIpv6Address() ? " (IPv6)" : "") << ", port "
              << vyn::http::HttpUtils::extractPortFromHttpUrl(url) << ", request "
              << vyn::http::HttpUtils::extractRequestFromHttpUrl(url) << '\n';

    vyn::netutils::GlobalCleanup();
    return 0;
}
