/*
 * Turns an option refused by libcurl into one warning with a readable name, numeric code and
 * reason.
 */
#include "platform/curl/CurlOption.h"

#include <string>

#include "platform/logger/Log.h"

namespace vyn::platform {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.curl");

}  // namespace

void logRefusedCurlOption(CURLoption option, CURLcode code) {
    // The lookup gives null for an id this libcurl does not know; the number is logged instead.
    const curl_easyoption* known = curl_easy_option_by_id(option);
    const std::string name = known != nullptr ? std::string("CURLOPT_") + known->name : std::to_string(option);
    VYN_LOG_WARNING(kLogger) << "libcurl refused the option " << name << ": " << static_cast<int>(code) << " "
                             << curl_easy_strerror(code);
}

}  // namespace vyn::platform
