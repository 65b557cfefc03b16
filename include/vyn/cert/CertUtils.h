#pragma once

#include <cstdint>
#include <string>

#include "vyn/cert/OpenSslTypes.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// How certificate bytes handed to CertUtils::loadCertificate are encoded.
struct VYN_EXPORT CertEncoding {
    enum Format : std::int32_t {
        DER = 0,
        PEM = 1,
    };
};

/// Conversions for the host. Stateless; safe on any thread.
class VYN_EXPORT CertUtils {
public:
    /// The first certificate in `bytes`, which the caller frees with X509_free; null when there is none. PEM text is
    /// read up to its first NUL byte and never beyond `length`; a PEM that asks for a password gives null.
    static X509* loadCertificate(const unsigned char* bytes, std::int32_t length, CertEncoding::Format format);

    /// Two upper-case hexadecimal digits a byte, no separator.
    static std::string bytesToString(const unsigned char* bytes, std::uint32_t count);

    /// Reads `hex` two characters at a time (an odd last one alone) into `buffer` until the text or the buffer ends;
    /// answers the number of bytes written. Each pair is read as a stream reads a hexadecimal number, keeping its
    /// low byte ("1g" gives 0x01, "-1" 0xFF); a pair that yields no number at all ("zz") writes 0.
    static std::uint32_t stringToBytes(const std::string& hex, char* buffer, std::uint32_t bufferSize);
};

}  // namespace vyn::cert
