#include "vyn/framework/SecureWipe.h"

#include <openssl/crypto.h>

#include "vyn/framework/SecureByteVector.h"

namespace vyn {

void secureZero(void* data, std::uint32_t length) {
    if (data && length > 0) {
        OPENSSL_cleanse(data, length);
    }
}

void wipeString(std::string& text) {
    if (!text.empty()) {
        OPENSSL_cleanse(text.data(), text.size());
    }
    text.clear();
}

void zeroBeforeRelease(void* data, std::size_t bytes) noexcept {
    if (data && bytes > 0) {
        OPENSSL_cleanse(data, bytes);
    }
}

}  // namespace vyn
