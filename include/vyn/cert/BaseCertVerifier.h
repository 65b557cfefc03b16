#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyn/cert/AltNameParser.h"
#include "vyn/cert/CertContainer.h"
#include "vyn/cert/CertResult.h"
#include "vyn/cert/CertificateData.h"
#include "vyn/cert/Identity.h"
#include "vyn/cert/KeyStrengthParser.h"
#include "vyn/cert/KeyUsageParser.h"
#include "vyn/cert/PlatformCertVerifier.h"
#include "vyn/cert/PlatformVerificationHandler.h"
#include "vyn/common/PolicyDriven.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

class CertificateVerificationListener;

/// The verification pipeline of every verifier: the platform's chain check, then names, key usage and (in FIPS mode)
/// key strength, one diagnostics record, the host's ignore-condition policy, and last the handler, which applies the
/// invalid-certificate policy and may ask the user. Subclasses decide how one reference identifier matches.
///
/// One verifier serves many threads at once; each verification keeps its state to itself. The synchronous entry may
/// block while the platform fetches issuer or revocation data and while the user is asked. The factory setters are
/// for setting a verifier up before it is shared.
class VYN_EXPORT BaseCertVerifier : public common::PolicyDriven {
public:
    explicit BaseCertVerifier(std::shared_ptr<PlatformCertVerifier> platformCertVerifier);
    /// With a handler of the caller's own.
    BaseCertVerifier(std::shared_ptr<PlatformCertVerifier> platformCertVerifier,
                     std::shared_ptr<PlatformVerificationHandler> handler);
    ~BaseCertVerifier() override;

    /// An empty pointer is ignored. In FIPS mode an ignore-condition policy loses WRONG_USAGE and WEAK_KEY. The handler
    /// gets the policy too.
    void addPolicy(std::shared_ptr<common::Policy> policy) override;
    /// Removes the policy here and from the handler.
    void removePolicy(common::Policy::Nature nature) override;

    CertResult verifyCertificate(const std::shared_ptr<CertContainer>& container, Identity& identity);
    /// False, with `result` and `requestId` untouched, for an invalid container or identity; otherwise true, with the
    /// outputs as the handler wrote them.
    bool verifyCertificateAsync(const std::shared_ptr<CertContainer>& container, Identity& identity,
                                std::shared_ptr<CertificateVerificationListener> listener, CertResult& result,
                                unsigned int& requestId);

    /// Replace how the next verifications build their container, parsers and certificate data; an empty factory
    /// changes nothing.
    void setCertContainerFactory(std::shared_ptr<CertContainerFactory> factory);
    void setAltNameParserFactory(std::shared_ptr<AltNameParserFactory> factory);
    void setKeyUsageParserFactory(std::shared_ptr<KeyUsageParserFactory> factory);
    void setKeyStrengthParserFactory(std::shared_ptr<KeyStrengthParserFactory> factory);
    void setCertificateDataFactory(std::shared_ptr<CertificateDataFactory> factory);

protected:
    /// Whether one reference identifier matches the certificate's names.
    virtual CertIdentifierStatus::Status checkIdentifier(const std::shared_ptr<AltNameParser>& parser,
                                                         const std::string& referenceIdentifier) = 0;

    CertResult doVerifyCertificate(const std::shared_ptr<CertContainer>& container, Identity& identity);
    bool parseCert(const X509* certificate, const std::shared_ptr<AltNameParser>& altNameParser,
                   const std::shared_ptr<KeyUsageParser>& keyUsageParser,
                   const std::shared_ptr<KeyStrengthParser>& keyStrengthParser);
    CertResult checkCertificate(Identity& identity, const std::shared_ptr<AltNameParser>& altNameParser,
                                const std::shared_ptr<KeyUsageParser>& keyUsageParser,
                                const std::shared_ptr<KeyStrengthParser>& keyStrengthParser);
    CertResult checkIdentity(Identity& identity, const std::shared_ptr<AltNameParser>& parser);
    CertIdentifierStatus checkIdentifiers(const std::shared_ptr<AltNameParser>& parser,
                                          const std::vector<std::string>& identifiers);
    CertResult checkKeyUsage(const std::shared_ptr<KeyUsageParser>& parser);
    CertKeyUsageResult::Result checkBasicKeyUsage(const std::shared_ptr<KeyUsageParser>& parser);
    CertKeyUsageResult::Result checkExtendedKeyUsage(const std::shared_ptr<KeyUsageParser>& parser);
    CertResult checkKeyStrength(const std::shared_ptr<KeyStrengthParser>& parser);
    void addDiagnosticsRecord(const std::string& identifierToDisplay, const CertResult& result);
    void applyIgnoreInvalidCertConditionPolicy(CertResult& result);

    std::shared_ptr<CertContainerFactory> certContainerFactory_;
    std::shared_ptr<PlatformCertVerifier> platformCertVerifier_;
    std::shared_ptr<AltNameParserFactory> altNameParserFactory_;
    std::shared_ptr<KeyUsageParserFactory> keyUsageParserFactory_;
    std::shared_ptr<KeyStrengthParserFactory> keyStrengthParserFactory_;
    std::shared_ptr<CertificateDataFactory> certificateDataFactory_;
    std::shared_ptr<PlatformVerificationHandler> platformVerificationHandler_;
};

}  // namespace vyn::cert
