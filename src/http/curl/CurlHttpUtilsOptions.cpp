#include "http/curl/CurlHttpUtils.h"
#include "platform/logger/Log.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

}  // namespace

bool CurlHttpUtils::isSetOptError(CURLcode code, const std::string& optionName, const std::string& errorText) {
    if (code == CURLE_OK) {
        return false;
    }
    VYN_LOG_ERROR(kLogger) << "Failed to set option : " << optionName << " : " << static_cast<int>(code) << " "
                           << errorText;
    return true;
}

}  // namespace vyn::http
