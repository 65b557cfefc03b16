/*
 * Turns certificate bytes into an OpenSSL X509 and converts between bytes and hexadecimal text.
 * The loader checks format and buffer once, then hands over to a DER or a PEM decoder, and both of
 * these report failure as null. The text helpers share no state with it.
 */
#include "vyn/cert/CertUtils.h"

#include <cstring>
#include <sstream>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "framework/util/CHandle.h"
#include "platform/logger/Log.h"

namespace vyn::cert {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert.utils");

using BioPtr = CHandle<BIO, BIO_free_all>;

/// Refuses every password, so that an encrypted PEM fails instead of prompting on the terminal.
int refusePassword(char*, int, int, void*) {
    return -1;
}

X509* loadDer(const unsigned char* bytes, std::int32_t length) {
    VYN_LOG_INFO(kLogger) << "Received a DER format Certificate ";
    // d2i_X509 advances the pointer it is given, so it gets a local copy.
    const unsigned char* cursor = bytes;
    return d2i_X509(nullptr, &cursor, length);
}

X509* loadPem(const unsigned char* bytes, std::int32_t length) {
    VYN_LOG_INFO(kLogger) << "Received a PEM format Certificate ";
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) {
        VYN_LOG_ERROR(kLogger) << "Could not create BIO to convert PEM Certificate into X509 ";
        return nullptr;
    }
    // The length may count a closing NUL: 1201 bytes ending in one leave 1200 to write. With no
    // text at all the BIO stays empty and the read below gives null.
    const void* nul = std::memchr(bytes, '\0', static_cast<size_t>(length));
    const auto textLength = nul ? static_cast<const unsigned char*>(nul) - bytes : length;
    if (textLength > 0 && BIO_write(bio.get(), bytes, static_cast<int>(textLength)) != textLength) {
        return nullptr;
    }
    return PEM_read_bio_X509(bio.get(), nullptr, refusePassword, nullptr);
}

}  // namespace

// The caller owns the returned X509 and must release it with X509_free.
X509* CertUtils::loadCertificate(const unsigned char* bytes, std::int32_t length, CertEncoding::Format format) {
    switch (format) {
        case CertEncoding::DER:
        case CertEncoding::PEM:
            break;
        default:
            VYN_LOG_ERROR(kLogger) << "Invalid Certificate Format ";
            return nullptr;
    }
    // A negative length must stop here, since loadPem casts it to size_t, where -1 would become a
    // huge search range.
    if (bytes == nullptr || length < 0) {
        return nullptr;
    }
    return format == CertEncoding::DER ? loadDer(bytes, length) : loadPem(bytes, length);
}

std::string CertUtils::bytesToString(const unsigned char* bytes, std::uint32_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (bytes == nullptr) {
        return text;
    }
    text.reserve(static_cast<size_t>(count) * 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

// Two characters make one byte and a lone last one makes its own: "0FA" becomes 0x0F, 0x0A and the
// answer is 2. A full buffer ends the conversion early.
std::uint32_t CertUtils::stringToBytes(const std::string& hex, char* buffer, std::uint32_t bufferSize) {
    if (buffer == nullptr) {
        return 0;
    }
    std::uint32_t written = 0;
    for (size_t offset = 0; offset < hex.size() && written < bufferSize; offset += 2) {
        std::istringstream chunk(hex.substr(offset, 2));
        unsigned int value = 0;
        chunk >> std::hex >> value;
        if (chunk.fail()) {
            value = 0;
        }
        buffer[written++] = static_cast<char>(value & 0xff);
    }
    return written;
}

}  // namespace vyn::cert
