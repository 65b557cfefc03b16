#include "common/email/EmailAddressParser.h"

#include "platform/logger/Log.h"

namespace vyn::common {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.common");

}  // namespace

EmailAddressParser::EmailAddressParser(const std::string& emailAddress) : username(emailAddress) {
    if (emailAddress.empty()) {
        VYN_LOG_WARNING(kLogger) << "Email Address is blank.";
        return;
    }
    const auto at = emailAddress.rfind('@');
    if (at == std::string::npos) {
        VYN_LOG_WARNING(kLogger) << "Malformed Email Address.";
        return;
    }
    domain = emailAddress.substr(at + 1);
    username = emailAddress.substr(0, at);
}

}  // namespace vyn::common
