// What a proxy auto-configuration script answers, e.g. "PROXY a:3128; SOCKS b:1080; DIRECT", read as the proxies to
// try.
#include "fuzz/FuzzInput.h"
#include "platform/proxy/ProxyScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vyn::fuzz::FuzzInput input(data, size);
    (void)vyn::platform::proxy::ProxyScript::proxiesOfAnswer(input.takeRest());
    return 0;
}
