#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vyn/cert/CertVerifier.h"
#include "vyn/http/CertVerifier.h"

namespace vyn::netutils::adapters {

/// The HTTP layer's certificate verifier, answered by a certificate verifier: each form calls the verifier's form
/// with the same arguments and accepts the certificate only on SUCCESS. Runs on the transfer's thread inside the TLS
/// handshake and blocks as long as the verifier does, a prompt to the user included. Has no lock; the verifier
/// locks for itself. Never throws: whatever the verifier throws rejects the certificate.
class HttpCertAdapter : public http::CertVerifier {
public:
    explicit HttpCertAdapter(std::shared_ptr<cert::CertVerifier> certVerifier);
    ~HttpCertAdapter() override;

    using Ids = std::vector<std::string>;

    bool verifyCertificate(X509_STORE_CTX* context, const std::string& sni, const std::string& mandatory,
                           const Ids& references, const std::string& display) override;
    bool verifyCertificate(X509_STORE_CTX* context, const std::string& sni, const std::string& mandatory,
                           const Ids& references) override;
    bool verifyCertificate(X509_STORE_CTX* context, const std::string& mandatory, const Ids& references,
                           const std::string& display) override;
    bool verifyCertificate(X509_STORE_CTX* context, const Ids& references, const std::string& display) override;
    bool verifyCertificate(X509_STORE_CTX* context, const std::string& mandatory, const Ids& references) override;
    bool verifyCertificate(X509_STORE_CTX* context, const Ids& references) override;
    bool verifyCertificate(X509_STORE_CTX* context, const std::string& reference, const std::string& display) override;
    bool verifyCertificate(X509_STORE_CTX* context, const std::string& reference) override;

    bool verifyCertificate(X509* certificate, const std::string& sni, const std::string& mandatory,
                           const Ids& references, const std::string& display) override;
    bool verifyCertificate(X509* certificate, const std::string& sni, const std::string& mandatory,
                           const Ids& references) override;
    bool verifyCertificate(X509* certificate, const std::string& mandatory, const Ids& references,
                           const std::string& display) override;
    bool verifyCertificate(X509* certificate, const Ids& references, const std::string& display) override;
    bool verifyCertificate(X509* certificate, const std::string& mandatory, const Ids& references) override;
    bool verifyCertificate(X509* certificate, const Ids& references) override;
    bool verifyCertificate(X509* certificate, const std::string& reference, const std::string& display) override;
    bool verifyCertificate(X509* certificate, const std::string& reference) override;

private:
    template <class... Args>
    bool verify(const char* prefix, Args&&... args);

    std::shared_ptr<cert::CertVerifier> certVerifier_;
};

}  // namespace vyn::netutils::adapters
