// An answer's head from a hostile server: each line through the header callback, as libcurl hands it over, and
// through the cookie parser, which reads the lines libcurl's cookie engine keeps of what servers set.
#include <memory>

#include "fuzz/FuzzInput.h"
#include "http/transfer/HttpRequestData.h"
#include "vyn/common/Cookie.h"
#include "vyn/http/CurlHttpUtils.h"
#include "vyn/http/Request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vyn::http;
    vyn::fuzz::FuzzInput input(data, size);
    // One request for all inputs: a request registers for changes of the default policies, and that registration
    // is swept only now and then, which the fuzzer's leak check would take for memory kept by each input.
    static const auto request = std::make_shared<Request>("http://fuzz.test/a");
    request->getOptions()->followRedirects = (input.takeByte() & 1) != 0;
    auto requestData = std::make_shared<HttpRequestData>(request, nullptr);
    while (!input.empty()) {
        std::string line = input.takeLine();
        CurlHttpUtils::curlHeaderCallback(line.data(), 1, line.size(), requestData.get());
        const vyn::common::Cookie cookie(line);
        (void)cookie.getDomain();
        (void)cookie.getValue();
        (void)cookie.getRawFormat();
    }
    (void)requestData->response.getHeader("Location");
    return 0;
}
