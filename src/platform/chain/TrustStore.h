#pragma once

#include <memory>
#include <string>
#include <vector>

#include <openssl/x509.h>

#include "framework/util/CHandle.h"

namespace vyn::platform::chain {

/// The certificates a chain may end in. Only these are anchors: what a peer sends or a caIssuers location serves
/// only helps to build the chain. Read-only once built; safe to share between threads.
class TrustStore {
public:
    /// The system's store, loaded on first use and kept for the process: the host's trust file when it set one
    /// (PlatformSettings::setTrustFile), otherwise OpenSSL's default locations, which honour SSL_CERT_FILE and
    /// SSL_CERT_DIR.
    static std::shared_ptr<const TrustStore> system();

    /// A store of exactly these anchors (tests, hosts with their own roots).
    static std::shared_ptr<const TrustStore> fromCertificates(const std::vector<X509*>& anchors);

    X509_STORE* get() const { return store_.get(); }

private:
    explicit TrustStore(X509_STORE* store) : store_(store) {}

    CHandle<X509_STORE, X509_STORE_free> store_;
};

}  // namespace vyn::platform::chain
