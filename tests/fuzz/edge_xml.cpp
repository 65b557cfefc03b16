// An edge server's answer to the configuration request, read as the configuration it holds.
#include "fuzz/FuzzInput.h"
#include "vyn/edge/EdgeConfig.h"
#include "vyn/edge/EdgeConfigResponse.h"
#include "vyn/edge/HttpClientResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vyn::edge;
    vyn::fuzz::FuzzInput input(data, size);
    HttpClientResponse response;
    response.statusCode = 200;
    response.body = input.takeRest();
    EdgeConfig config;
    (void)EdgeConfigResponse(response).parse(config);
    return 0;
}
