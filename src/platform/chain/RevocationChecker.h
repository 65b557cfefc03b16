#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include <openssl/x509.h>

#include "vyn/framework/Mutex.h"

namespace vyn::platform::chain {

/// Whether one certificate is revoked, by its issuer's word: a cached answer, else OCSP, else the CRL distribution
/// points. An answer counts only when its issuer (or, for OCSP, the issuer's delegated responder) signed it, it is
/// current, and it covers this certificate; answers are cached until their next update. Safe on any thread; the
/// network is used without any lock held.
class RevocationChecker {
public:
    enum class Status { Good, Revoked, NoUrl, Offline };

    /// Asks the network only when `network` is set, and only until `deadline`.
    Status check(X509* certificate, X509* issuer, bool network, std::chrono::steady_clock::time_point deadline);

    static constexpr std::size_t kMaxCachedAnswers = 4096;
    static constexpr std::size_t kMaxUrlsPerKind = 4;
    static constexpr std::size_t kMaxCrlBytes = std::size_t{8} * 1024 * 1024;
    static constexpr std::size_t kMaxOcspBytes = std::size_t{64} * 1024;

private:
    struct Answer {
        bool revoked;
        std::chrono::system_clock::time_point expires;
    };

    struct Fetched {
        bool revoked;
        /// Unset when the answer names no next update: then it is used once and not kept.
        std::optional<std::chrono::system_clock::time_point> nextUpdate;
    };

    std::optional<bool> cached(const std::string& key);
    void remember(const std::string& key, const Fetched& answer);

    static std::optional<Fetched> askOcsp(const std::string& url, X509* certificate, X509* issuer,
                                          std::chrono::steady_clock::time_point deadline);
    static std::optional<Fetched> askCrl(const std::string& url, X509* certificate, X509* issuer,
                                         std::chrono::steady_clock::time_point deadline);

    Mutex mutex_;
    std::map<std::string, Answer> answers_ VYN_GUARDED_BY(mutex_);  // by certificate and issuer
};

}  // namespace vyn::platform::chain
