#include "vyn/framework/SecureWipe.h"

#include <cstring>

#include "vyn/framework/SecureByteVector.h"

namespace vyn {

// explicit_bzero is glibc's memset that the compiler may not drop: every received block of a body is wiped, and a
// wipe should cost no more than a memset does.

void secureZero(void* data, std::uint32_t length) {
    if (data && length > 0) {
        explicit_bzero(data, length);
    }
}

void wipeString(std::string& text) {
    if (!text.empty()) {
        explicit_bzero(text.data(), text.size());
    }
    text.clear();
}

void zeroBeforeRelease(void* data, std::size_t bytes) noexcept {
    if (data && bytes > 0) {
        explicit_bzero(data, bytes);
    }
}

}  // namespace vyn
