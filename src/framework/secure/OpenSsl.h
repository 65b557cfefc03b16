#pragma once

#include <cstddef>

#include <openssl/evp.h>

namespace vyn::secure {

/// Keys and blocks of the cipher behind vyn::SecureString.
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kIvBytes = 16;
constexpr std::size_t kBlockBytes = 16;

/// AES-256-CBC, fetched once and kept for the life of the process; null when the provider lacks it.
const EVP_CIPHER* secureStringCipher();

/// The process's key, drawn from RAND_bytes on first use and never changed; null while the random source fails
/// (a later call tries again).
const unsigned char* processKey();

}  // namespace vyn::secure
