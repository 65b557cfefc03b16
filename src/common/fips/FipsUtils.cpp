#include "common/fips/FipsUtils.h"

#include <atomic>

#include <openssl/evp.h>

namespace vyn::common {
namespace {

enum Override : int { kAskOpenSsl = -1, kOff = 0, kOn = 1 };

std::atomic<int>& fipsOverride() {
    static auto* value = new std::atomic<int>(kAskOpenSsl);
    return *value;
}

}  // namespace

bool FipsUtils::isFipsEnabled() {
    const int forced = fipsOverride().load();
    if (forced != kAskOpenSsl) {
        return forced == kOn;
    }
    return EVP_default_properties_is_fips_enabled(nullptr) != 0;
}

namespace testing {
void overrideFipsMode(std::optional<bool> enabled) {
    fipsOverride().store(enabled ? (*enabled ? kOn : kOff) : kAskOpenSsl);
}
}  // namespace testing

}  // namespace vyn::common
