#include "vyn/cert/XmppCertVerifier.h"

#include "platform/logger/Log.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert.xmpp");

Identity identityOf(const std::vector<std::string>& references, const std::string* display) {
    IdentityBuilder builder;
    builder.setReferenceIdentifiers(references);
    if (display != nullptr) {
        builder.setIdentifierToDisplay(*display);
    }
    return builder.build();
}
}  // namespace

XmppCertVerifier::XmppCertVerifier(std::shared_ptr<PlatformCertVerifier> platformCertVerifier)
    : BaseCertVerifier(std::move(platformCertVerifier)) {}

XmppCertVerifier::XmppCertVerifier(std::shared_ptr<PlatformCertVerifier> platformCertVerifier,
                                   std::shared_ptr<PlatformVerificationHandler> handler)
    : BaseCertVerifier(std::move(platformCertVerifier), std::move(handler)) {}

XmppCertVerifier::~XmppCertVerifier() = default;

CertResult XmppCertVerifier::verifyXmppCertificate(const X509* x, const Ids& references) {
    Identity identity = identityOf(references, nullptr);
    return verifyCertificate(certContainerFactory_->buildCertContainer(x), identity);
}

CertResult XmppCertVerifier::verifyXmppCertificate(const X509* x, const Ids& references, const std::string& display) {
    Identity identity = identityOf(references, &display);
    return verifyCertificate(certContainerFactory_->buildCertContainer(x), identity);
}

CertResult XmppCertVerifier::verifyXmppCertificate(const X509_STORE_CTX* ctx, const Ids& references) {
    Identity identity = identityOf(references, nullptr);
    return verifyCertificate(certContainerFactory_->buildCertContainer(ctx), identity);
}

CertResult XmppCertVerifier::verifyXmppCertificate(const X509_STORE_CTX* ctx, const Ids& references,
                                                   const std::string& display) {
    Identity identity = identityOf(references, &display);
    return verifyCertificate(certContainerFactory_->buildCertContainer(ctx), identity);
}

bool XmppCertVerifier::verifyXmppCertificateAsync(const X509_STORE_CTX* ctx, const Ids& references,
                                                  const std::string& display,
                                                  std::shared_ptr<CertificateVerificationListener> listener,
                                                  CertResult& result, unsigned int& requestId) {
    Identity identity = identityOf(references, &display);
    return verifyCertificateAsync(certContainerFactory_->buildCertContainer(ctx), identity, std::move(listener), result,
                                  requestId);
}

bool XmppCertVerifier::verifyXmppCertificateAsync(const X509_STORE_CTX* ctx, const Ids& references,
                                                  std::shared_ptr<CertificateVerificationListener> listener,
                                                  CertResult& result, unsigned int& requestId) {
    Identity identity = identityOf(references, nullptr);
    return verifyCertificateAsync(certContainerFactory_->buildCertContainer(ctx), identity, std::move(listener), result,
                                  requestId);
}

CertIdentifierStatus::Status XmppCertVerifier::checkIdentifier(const std::shared_ptr<AltNameParser>& parser,
                                                               const std::string& referenceIdentifier) {
    VYN_LOG_DEBUG(kLogger) << "Verifying XMPP identity '" << log::pii(referenceIdentifier) << "'";
    return parser->verifyXmpp(referenceIdentifier);
}

}  // namespace vyn::cert
