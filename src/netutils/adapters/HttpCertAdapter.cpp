#include "netutils/adapters/HttpCertAdapter.h"

#include <exception>

#include "platform/logger/Log.h"

namespace vyn::netutils::adapters {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

constexpr const char* kResultLine = "*-----* Certificate Verification Result: ";
constexpr const char* kSingleIdentifierLine = "verifyCertificate- Verification Result: ";
}  // namespace

HttpCertAdapter::HttpCertAdapter(std::shared_ptr<cert::CertVerifier> certVerifier)
    : certVerifier_(std::move(certVerifier)) {}

HttpCertAdapter::~HttpCertAdapter() = default;

// The answer goes back into libcurl's handshake callback, which no exception may cross.
template <class... Args>
bool HttpCertAdapter::verify(const char* prefix, Args&&... args) {
    // A host may hand the factory an empty verifier; nothing then vouches for the certificate.
    if (!certVerifier_) {
        VYN_LOG_ERROR(kLogger) << "No certificate verifier, rejecting the certificate";
        return false;
    }
    try {
        const cert::CertResult result = certVerifier_->verifyCertificate(std::forward<Args>(args)...);
        VYN_LOG_INFO(kLogger) << prefix << result.result;
        return result.result == cert::CertResult::SUCCESS;
    } catch (const std::exception& error) {
        VYN_LOG_ERROR(kLogger) << "Certificate verification failed, rejecting the certificate: " << error.what();
    } catch (...) {
        VYN_LOG_ERROR(kLogger) << "Certificate verification failed, rejecting the certificate";
    }
    return false;
}

bool HttpCertAdapter::verifyCertificate(X509_STORE_CTX* context, const std::string& sni, const std::string& mandatory,
                                        const Ids& references, const std::string& display) {
    return verify(kResultLine, context, sni, mandatory, references, display);
}
bool HttpCertAdapter::verifyCertificate(X509_STORE_CTX* context, const std::string& sni, const std::string& mandatory,
                                        const Ids& references) {
    return verify(kResultLine, context, sni, mandatory, references);
}
bool HttpCertAdapter::verifyCertificate(X509_STORE_CTX* context, const std::string& mandatory, const Ids& references,
                                        const std::string& display) {
    return verify(kResultLine, context, mandatory, references, display);
}
bool HttpCertAdapter::verifyCertificate(X509_STORE_CTX* context, const Ids& references, const std::string& display) {
    return verify(kResultLine, context, references, display);
}
bool HttpCertAdapter::verifyCertificate(X509_STORE_CTX* context, const std::string& mandatory, const Ids& references) {
    return verify(kResultLine, context, mandatory, references);
}
bool HttpCertAdapter::verifyCertificate(X509_STORE_CTX* context, const Ids& references) {
    return verify(kResultLine, context, references);
}
bool HttpCertAdapter::verifyCertificate(X509_STORE_CTX* context, const std::string& reference,
                                        const std::string& display) {
    return verify(kResultLine, context, reference, display);
}
bool HttpCertAdapter::verifyCertificate(X509_STORE_CTX* context, const std::string& reference) {
    return verify(kResultLine, context, reference);
}

bool HttpCertAdapter::verifyCertificate(X509* certificate, const std::string& sni, const std::string& mandatory,
                                        const Ids& references, const std::string& display) {
    return verify(kResultLine, certificate, sni, mandatory, references, display);
}
bool HttpCertAdapter::verifyCertificate(X509* certificate, const std::string& sni, const std::string& mandatory,
                                        const Ids& references) {
    return verify(kResultLine, certificate, sni, mandatory, references);
}
bool HttpCertAdapter::verifyCertificate(X509* certificate, const std::string& mandatory, const Ids& references,
                                        const std::string& display) {
    return verify(kResultLine, certificate, mandatory, references, display);
}
bool HttpCertAdapter::verifyCertificate(X509* certificate, const Ids& references, const std::string& display) {
    return verify(kResultLine, certificate, references, display);
}
bool HttpCertAdapter::verifyCertificate(X509* certificate, const std::string& mandatory, const Ids& references) {
    return verify(kResultLine, certificate, mandatory, references);
}
bool HttpCertAdapter::verifyCertificate(X509* certificate, const Ids& references) {
    return verify(kResultLine, certificate, references);
}
bool HttpCertAdapter::verifyCertificate(X509* certificate, const std::string& reference, const std::string& display) {
    return verify(kSingleIdentifierLine, certificate, reference, display);
}
bool HttpCertAdapter::verifyCertificate(X509* certificate, const std::string& reference) {
    return verify(kResultLine, certificate, reference);
}

}  // namespace vyn::netutils::adapters
