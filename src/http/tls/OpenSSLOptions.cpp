/*
 * Builds the OpenSSL option bits for a request's TLS version mask. getOptions joins the fixed
 * default with one switch-off bit for each version the mask lacks, and logs the result by name.
 */
#include "http/tls/OpenSSLOptions.h"

#include <openssl/ssl.h>

#include "platform/logger/Log.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

constexpr long kTls10 = 1;
constexpr long kTls11 = 2;
constexpr long kTls12 = 4;

struct NamedOption {
    long option;
    const char* name;
};

constexpr NamedOption kNamedOptions[] = {
    {static_cast<long>(SSL_OP_NO_SSLv3), " SSL_OP_NO_SSLv3"},
    {static_cast<long>(SSL_OP_NO_TLSv1), " SSL_OP_NO_TLSv1"},
    {static_cast<long>(SSL_OP_NO_TLSv1_1), " SSL_OP_NO_TLSv1_1"},
    {static_cast<long>(SSL_OP_NO_TLSv1_2), " SSL_OP_NO_TLSv1_2"},
};

}  // namespace

// Mask 4 accepts TLS 1.2 alone: the result holds SSL_OP_NO_SSLv3, SSL_OP_NO_TLSv1 and
// SSL_OP_NO_TLSv1_1. Mask 7 adds nothing to the default, so nothing is logged.
long OpenSSLOptions::getOptions(long tlsVersionMask) {
    const long disabledVersions = translateTlsVersions(tlsVersionMask);
    const long options = getDefaultOptions() | disabledVersions;
    if (disabledVersions != 0) {
        VYN_LOG_DEBUG(kLogger) << toString(options);
    }
    return options;
}

long OpenSSLOptions::getDefaultOptions() {
    return static_cast<long>(SSL_OP_NO_SSLv3);
}

// The mask says what is accepted and the options say what is refused, so a clear bit sets an
// option. Mask 0 therefore switches off all three versions.
long OpenSSLOptions::translateTlsVersions(long tlsVersionMask) {
    long options = 0;
    if ((tlsVersionMask & kTls10) == 0) {
        options |= static_cast<long>(SSL_OP_NO_TLSv1);
    }
    if ((tlsVersionMask & kTls11) == 0) {
        options |= static_cast<long>(SSL_OP_NO_TLSv1_1);
    }
    if ((tlsVersionMask & kTls12) == 0) {
        options |= static_cast<long>(SSL_OP_NO_TLSv1_2);
    }
    return options;
}

std::string OpenSSLOptions::toString(long options) {
    std::string text = "OpenSSL Options:";
    for (const auto& named : kNamedOptions) {
        if ((options & named.option) != 0) {
            text += named.name;
        }
    }
    return text;
}

}  // namespace vyn::http
