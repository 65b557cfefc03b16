#include "framework/secure/OpenSsl.h"

#include <atomic>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "vyn/framework/PlainMutex.h"

namespace vyn::secure {

namespace {

// OpenSSL's own exit clean-up would pull the library from under threads and static destructors that still use it
// after main returns. Initialised before any other static initialiser of ours, so that no earlier use can register
// that clean-up first.
__attribute__((constructor(101))) void initialiseOpenSslWithoutExitCleanup() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

struct ProcessKey {
    PlainMutex lock;
    std::atomic<bool> ready{false};
    unsigned char bytes[kKeyBytes] = {};  // written once, under lock, before ready; read without it once ready
};

}  // namespace

const EVP_CIPHER* secureStringCipher() {
    static const EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    return cipher;
}

const unsigned char* processKey() {
    static auto* key = new ProcessKey;
    if (key->ready.load(std::memory_order_acquire)) {
        return key->bytes;
    }
    PlainLock lock(key->lock);
    if (!key->ready.load(std::memory_order_relaxed)) {
        if (RAND_bytes(key->bytes, static_cast<int>(kKeyBytes)) != 1) {
            OPENSSL_cleanse(key->bytes, kKeyBytes);
            return nullptr;
        }
        key->ready.store(true, std::memory_order_release);
    }
    return key->bytes;
}

}  // namespace vyn::secure
