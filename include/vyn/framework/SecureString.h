#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn {

class SecureBuffer;
struct SecureStringData;

/// A value kept encrypted in memory (AES-256-CBC, a fresh random IV per value) under a key drawn at random once per
/// process; the cipher text never leaves the process. The plain text is handed out only in a vyn::SecureBuffer,
/// which wipes itself.
///
/// Immutable once built; copies share the cipher text. Safe to read from any thread, also while the process exits.
class VYN_EXPORT SecureString {
public:
    /// An empty value.
    SecureString();
    /// Encrypts the text's bytes. An empty text, or any failure of the random source or the cipher, gives an empty
    /// value without cipher text.
    SecureString(const std::string& text);  // NOLINT(google-explicit-constructor): secrets are passed as text

    bool isEmpty() const;
    /// Puts the plain text into `buffer`; leaves it unchanged when there is no cipher text or decryption fails.
    void decryptInto(SecureBuffer& buffer) const;

private:
    friend struct SecureStringInternals;
    std::shared_ptr<const SecureStringData> data_;
};

/// Holds one plain text, followed by a zero byte, and wipes it when it goes or is replaced. Move-only.
class VYN_EXPORT SecureBuffer {
public:
    SecureBuffer();
    ~SecureBuffer();
    SecureBuffer(SecureBuffer&& other) noexcept;
    SecureBuffer& operator=(SecureBuffer&& other) noexcept;
    SecureBuffer(const SecureBuffer&) = delete;
    SecureBuffer& operator=(const SecureBuffer&) = delete;

    /// The plain text, or "" when the buffer holds nothing.
    const char* c_str() const;
    /// The plain text's length in bytes, not counting the zero byte.
    int length() const;
    /// Wipes what the buffer held and takes ownership of `data`, which must come from new char[length + 1] and end
    /// with a zero byte at data[length]. With a null pointer or a length of 0 the buffer holds nothing, the caller
    /// keeps `data`, and the answer is false.
    bool assign(char* data, std::uint32_t length);

private:
    friend class SecureString;
    bool adopt(char* data, std::uint32_t length, std::uint32_t capacity);
    void wipe();

    char* data_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t capacity_ = 0;
};

}  // namespace vyn
