#include "vyn/edge/Credentials.h"

#include <cstring>

#include <openssl/crypto.h>

#include "framework/util/Ascii.h"
#include "platform/logger/Log.h"

namespace vyn::edge {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

/// Equal plain texts, each taken up to its first NUL; the plain copies are wiped by their buffers.
bool sameSecret(const SecureString& a, const SecureString& b) {
    SecureBuffer plainA;
    SecureBuffer plainB;
    a.decryptInto(plainA);
    b.decryptInto(plainB);
    const std::size_t lengthA = std::strlen(plainA.c_str());
    const std::size_t lengthB = std::strlen(plainB.c_str());
    return lengthA == lengthB && CRYPTO_memcmp(plainA.c_str(), plainB.c_str(), lengthA) == 0;
}

}  // namespace

Credentials::Credentials(const std::string& userName, const SecureString& password, const SecureString& token)
    : userName(userName), password(password), token(token) {}

bool Credentials::isSameCredentials(const Credentials& other) const {
    bool same = false;
    if (!other.token.isEmpty()) {
        same = sameSecret(token, other.token);
    } else {
        same = ascii::iequals(userName, other.userName) && sameSecret(password, other.password);
    }
    VYN_LOG_DEBUG(kLogger) << "They're " << (same ? "Same" : "Different") << " Credentials.";
    return same;
}

}  // namespace vyn::edge
