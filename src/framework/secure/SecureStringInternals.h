#pragma once

#include <cstddef>
#include <span>

#include "vyn/framework/SecureString.h"

namespace vyn {

/// What a secure string holds inside, for checks of its representation. Two values whose IV lies at the same address
/// share one encryption, and so one plain text.
struct SecureStringInternals {
    static std::span<const unsigned char> iv(const SecureString& value);
    static std::span<const unsigned char> cipherText(const SecureString& value);
};

}  // namespace vyn
