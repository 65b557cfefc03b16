#pragma once

#include <string>

namespace vyn::http {

/// Turns a request's accepted-TLS-versions mask (1 TLS 1.0, 2 TLS 1.1, 4 TLS 1.2; other bits ignored) into the
/// OpenSSL context options that switch the other versions off. SSL 3.0 is always off; TLS 1.3 has no bit and is never
/// switched off. Stateless; safe on any thread.
class OpenSSLOptions {
public:
    OpenSSLOptions() = delete;

    static long getOptions(long tlsVersionMask);

private:
    static long getDefaultOptions();
    static long translateTlsVersions(long tlsVersionMask);
    static std::string toString(long options);
};

}  // namespace vyn::http
