// A proxy bypass list, from the environment or the host's settings, and a host name from any URL: the decision
// whether the request goes through the proxy.
#include "fuzz/FuzzInput.h"
#include "http/proxy/ProxyBypassReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vyn::fuzz::FuzzInput input(data, size);
    std::string list = input.takeUntil('\n');
    const std::string host = input.takeRest();
    vyn::http::ProxyBypassReader reader(std::move(list));
    (void)reader.isProxyRequired(host);
    return 0;
}
