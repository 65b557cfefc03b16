#pragma once

#include <cstdint>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn {

/// One Base64 alphabet with its decoding table and padding texts. The encoder writes no padding in any encoding.
/// Encodings are immutable; they and the encoding functions below are safe on any thread and never block.
class VYN_EXPORT Encoding {
public:
    virtual ~Encoding();
    /// The 64 characters, indexed by 6-bit value.
    virtual const char* alphabet() const = 0;
    /// 256 entries: a character's 6-bit value, 0xFF outside the alphabet, 0 for "=".
    virtual const std::uint8_t* decodingTable() const = 0;
    virtual const std::string& encodingPadding() const = 0;
    virtual const std::string& decodingPadding() const = 0;
    virtual bool isUrlSafe() const = 0;
};

/// RFC 4648 base64 ("+" and "/"). A process-wide singleton, safe on any thread.
class VYN_EXPORT Base64Encoding final : public Encoding {
public:
    static const Base64Encoding& instance();
    const char* alphabet() const override;
    const std::uint8_t* decodingTable() const override;
    const std::string& encodingPadding() const override;
    const std::string& decodingPadding() const override;
    bool isUrlSafe() const override { return false; }

private:
    Base64Encoding() = default;
};

/// RFC 4648 base64url ("-" and "_"), safe in URLs and paths. A process-wide singleton, safe on any thread.
class VYN_EXPORT Base64urlEncoding final : public Encoding {
public:
    static const Base64urlEncoding& instance();
    const char* alphabet() const override;
    const std::uint8_t* decodingTable() const override;
    const std::string& encodingPadding() const override;
    const std::string& decodingPadding() const override;
    bool isUrlSafe() const override { return true; }

private:
    Base64urlEncoding() = default;
};

/// Encodes `count` bytes without padding. With `lineBreaks`, "\r\n" follows every 72 characters that end a full
/// group of three bytes; none follows a final partial group. Null or no bytes give "".
VYN_EXPORT std::string base64Encode(const Encoding& encoding, const void* bytes, std::uint32_t count, bool lineBreaks);

/// base64Encode with vyn::Base64urlEncoding.
VYN_EXPORT std::string base64urlEncode(const void* bytes, std::uint32_t count, bool lineBreaks);

}  // namespace vyn
