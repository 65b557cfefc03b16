// A URL as a host, a redirect or a proxy script hands it over, through every helper that takes one apart.
#include "fuzz/FuzzInput.h"
#include "vyn/http/CurlHttpUtils.h"
#include "vyn/http/HttpUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vyn::http;
    vyn::fuzz::FuzzInput input(data, size);
    const std::string url = input.takeUntil('\n');
    const std::string location = input.takeRest();
    (void)CurlHttpUtils::urlHost(url);
    (void)CurlHttpUtils::urlPort(url);
    (void)CurlHttpUtils::maskUrlPassword(url);
    (void)CurlHttpUtils::isSameOrigin(url, location);
    (void)CurlHttpUtils::resolveUrl(url, location);
    (void)HttpUtils::extractProtocolFromHttpUrl(url);
    (void)HttpUtils::extractHostFromHttpUrl(url);
    (void)HttpUtils::extractRequestFromHttpUrl(url);
    (void)HttpUtils::extractBaseUrlFromHttpUrl(url);
    (void)HttpUtils::extractFilenameFromHttpUrl(url);
    (void)HttpUtils::extractFullDomainFromHttpUrl(url);
    (void)HttpUtils::extractFqdnFromStr(url);
    (void)HttpUtils::extractHostnameFromStr(url);
    (void)HttpUtils::checkUrlForIpV6(url);
    (void)HttpUtils::encodeForHttp(url);
    // Results are dropped, so an input counts as a finding only if a helper crashes, hangs or
    // trips a sanitizer.
    return 0;
}
