#include "vyn/framework/SecureString.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <new>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pthread.h>

#include "framework/secure/OpenSsl.h"
#include "framework/util/CHandle.h"
#include "vyn/framework/SecureByteVector.h"

namespace vyn {

using CipherContext = CHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

struct SecureStringData {
    unsigned char iv[secure::kIvBytes] = {};
    SecureByteVector cipherText;  // empty when the value is empty

    ~SecureStringData() { OPENSSL_cleanse(iv, sizeof iv); }
    bool empty() const { return cipherText.empty(); }
};

namespace {

// Counts the forks of the process, so that a child never hands out the IVs that its parent drew before the fork.
std::atomic<unsigned> gForkGeneration{0};

unsigned forkGeneration() {
    static const bool watching = [] {
        pthread_atfork(nullptr, nullptr, [] { gForkGeneration.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)watching;
    return gForkGeneration.load(std::memory_order_relaxed);
}

// Fresh IVs for one thread, drawn from OpenSSL's generator a few dozen at a time: a draw costs nearly as much for one
// IV as for a batch. Each IV is handed out once and its bytes in the batch are wiped as it goes.
class IvSource {
public:
    IvSource() = default;
    IvSource(const IvSource&) = delete;
    IvSource& operator=(const IvSource&) = delete;
    ~IvSource() { OPENSSL_cleanse(batch_, sizeof batch_); }

    bool next(unsigned char* iv) {
        const unsigned generation = forkGeneration();
        if (used_ == kBatch || generation != generation_) {
            if (RAND_bytes(batch_, sizeof batch_) != 1) {
                used_ = kBatch;
                return false;
            }
            used_ = 0;
            generation_ = generation;
        }
        unsigned char* const drawn = batch_ + used_ * secure::kIvBytes;
        std::memcpy(iv, drawn, secure::kIvBytes);
        OPENSSL_cleanse(drawn, secure::kIvBytes);
        ++used_;
        return true;
    }

private:
    static constexpr std::size_t kBatch = 32;
    unsigned char batch_[kBatch * secure::kIvBytes] = {};
    std::size_t used_ = kBatch;
    unsigned generation_ = 0;
};

bool drawIv(unsigned char* iv) {
    thread_local IvSource source;
    return source.next(iv);
}

// A cipher context for one thread and one direction, keyed once with the process key, so that a value only sets its
// IV: expanding the key anew cost more than encrypting a short value. A context that failed is dropped and keyed
// again on its next use; the last one is freed, and so cleansed, when its thread ends.
class KeyedContext {
public:
    explicit KeyedContext(int encrypting) : encrypting_(encrypting) {}

    /// The context ready for one value under `iv`, or null when OpenSSL fails.
    EVP_CIPHER_CTX* start(const unsigned char* iv) {
        if (!context_) {
            const unsigned char* key = secure::processKey();
            const EVP_CIPHER* cipher = secure::secureStringCipher();
            CipherContext keyed(EVP_CIPHER_CTX_new());
            if (!key || !cipher || !keyed ||
                EVP_CipherInit_ex(keyed.get(), cipher, nullptr, key, nullptr, encrypting_) != 1) {
                return nullptr;
            }
            context_ = std::move(keyed);
        }
        if (EVP_CipherInit_ex(context_.get(), nullptr, nullptr, nullptr, iv, encrypting_) != 1) {
            drop();
            return nullptr;
        }
        return context_.get();
    }

    void drop() { context_.reset(); }

private:
    const int encrypting_;
    CipherContext context_;
};

KeyedContext& encryption() {
    thread_local KeyedContext context(1);
    return context;
}

KeyedContext& decryption() {
    thread_local KeyedContext context(0);
    return context;
}

// Empty on any failure, so that a value that could not be encrypted carries no cipher text.
std::shared_ptr<const SecureStringData> encrypt(const std::string& text) {
    auto data = std::make_shared<SecureStringData>();
    if (text.empty() || text.size() > std::numeric_limits<int>::max() - secure::kBlockBytes) {
        return data;
    }
    if (!drawIv(data->iv)) {
        return data;
    }
    EVP_CIPHER_CTX* context = encryption().start(data->iv);
    if (!context) {
        return data;
    }
    auto& out = data->cipherText.bytes();
    out.resize(text.size() + secure::kBlockBytes);
    int written = 0;
    int last = 0;
    if (EVP_EncryptUpdate(context, out.data(), &written, reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size())) != 1 ||
        EVP_EncryptFinal_ex(context, out.data() + written, &last) != 1) {
        encryption().drop();
        data->cipherText = SecureByteVector();
        return data;
    }
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
    return data;
}

// Every empty value shares one record, which is never destroyed, so that a value made while the process exits is
// still good. A request's options hold an empty body, and a record of their own cost each request a block; the record
// never changes, so sharing it is as good as a copy.
const std::shared_ptr<const SecureStringData>& emptyData() {
    static const auto* const empty =
        new std::shared_ptr<const SecureStringData>(std::make_shared<const SecureStringData>());
    return *empty;
}

}  // namespace

SecureString::SecureString() : data_(emptyData()) {}

SecureString::SecureString(const std::string& text) : data_(encrypt(text)) {}

bool SecureString::isEmpty() const {
    return data_->empty();
}

void SecureString::decryptInto(SecureBuffer& buffer) const {
    if (data_->empty()) {
        return;
    }
    EVP_CIPHER_CTX* context = decryption().start(data_->iv);
    if (!context) {
        return;
    }
    // Decrypted straight into the buffer's block; the plain text is never shorter than the cipher text's last block.
    const auto cipherLength = static_cast<std::uint32_t>(data_->cipherText.size());
    const std::uint32_t capacity = cipherLength + 1;
    char* plain = new (std::nothrow) char[capacity];
    if (!plain) {
        return;
    }
    auto* out = reinterpret_cast<unsigned char*>(plain);
    int written = 0;
    int last = 0;
    if (EVP_DecryptUpdate(context, out, &written, data_->cipherText.data(), static_cast<int>(cipherLength)) == 1 &&
        EVP_DecryptFinal_ex(context, out + written, &last) == 1) {
        const auto length = static_cast<std::uint32_t>(written + last);
        plain[length] = '\0';
        if (buffer.adopt(plain, length, capacity)) {
            return;
        }
    } else {
        decryption().drop();
    }
    OPENSSL_cleanse(plain, capacity);
    delete[] plain;
}

SecureBuffer::SecureBuffer() = default;

SecureBuffer::~SecureBuffer() {
    wipe();
}

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : data_(other.data_), length_(other.length_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.length_ = 0;
    other.capacity_ = 0;
}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept {
    if (this != &other) {
        wipe();
        std::swap(data_, other.data_);
        std::swap(length_, other.length_);
        std::swap(capacity_, other.capacity_);
    }
    return *this;
}

const char* SecureBuffer::c_str() const {
    return data_ ? data_ : "";
}

int SecureBuffer::length() const {
    return static_cast<int>(length_);
}

bool SecureBuffer::assign(char* data, std::uint32_t length) {
    return adopt(data, length, length + 1);
}

bool SecureBuffer::adopt(char* data, std::uint32_t length, std::uint32_t capacity) {
    wipe();
    if (!data || length == 0) {
        return false;
    }
    data_ = data;
    length_ = length;
    capacity_ = capacity;
    return true;
}

void SecureBuffer::wipe() {
    if (data_) {
        OPENSSL_cleanse(data_, capacity_);
        delete[] data_;
    }
    data_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

}  // namespace vyn

#include "framework/secure/SecureStringInternals.h"

namespace vyn {

std::span<const unsigned char> SecureStringInternals::iv(const SecureString& value) {
    return value.data_->empty() ? std::span<const unsigned char>() : std::span<const unsigned char>(value.data_->iv);
}

std::span<const unsigned char> SecureStringInternals::cipherText(const SecureString& value) {
    const auto& bytes = value.data_->cipherText.bytes();
    return {bytes.data(), bytes.size()};
}

}  // namespace vyn
