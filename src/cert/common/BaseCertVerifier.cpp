/*
 * Decides whether a server certificate is acceptable for an identity, by joining the platform's
 * verdict with its own checks of names, key usage and, in FIPS mode, key strength. Both public
 * verify methods go through doVerifyCertificate, which parses the leaf, runs all checks, records
 * diagnostics and then lets the ignore policy clear failures. The outcome next goes to the
 * platform verification handler, which gives the final answer at once or through a listener.
 * Policies are held in PolicyDriven and mirrored to the handler, so both must be changed together.
 */
#include "vyn/cert/BaseCertVerifier.h"

#include <sstream>
#include <utility>

#include "common/fips/FipsUtils.h"
#include "platform/logger/Log.h"
#include "vyn/cert/IgnoreInvalidCertConditionPolicy.h"
#include "vyn/cert/InvalidCertManagementPolicy.h"
#include "vyn/http/CommonCriteriaUsagePolicy.h"
#include "vyn/platform/Diagnostics.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert.");

using Nature = common::Policy::PolicyNature;

// Handed to the key strength parser by checkKeyStrength, and only in FIPS mode; otherwise no
// minimum is applied here.
constexpr std::int32_t kFipsMinimumKeyBits = 2048;

// Used when the checks could not be carried out, as opposed to a certificate that was examined and
// found wanting.
CertResult internalError() {
    CertResult result;
    result.result = CertResult::FAILURE;
    result.invalidReason = {CertStatus::INTERNAL_ERROR};
    return result;
}

// The reason is CN_NO_MATCH whatever the status says; the finer cause, such as
// NO_IDENTITY_INFO_IN_CERT, survives only in identifierValidation.
CertResult identityFailure(const CertIdentifierStatus& status) {
    CertResult result;
    result.result = CertResult::FAILURE;
    result.invalidReason = {CertStatus::CN_NO_MATCH};
    result.identifierValidation = status;
    return result;
}

/// In FIPS mode the host may not have wrong usages or weak keys ignored.
std::shared_ptr<common::Policy> withoutFipsForbiddenConditions(std::shared_ptr<common::Policy> policy) {
    // A policy of another type fails the cast and comes back unchanged, as does every policy
    // outside FIPS mode, so callers may pass what they have without testing it first.
    auto ignore = std::dynamic_pointer_cast<IgnoreInvalidCertConditionPolicy>(policy);
    if (!ignore || !common::FipsUtils::isFipsEnabled()) {
        return policy;
    }
    // The second strip works on the outcome of the first, so that both conditions are gone from
    // what is returned. Stripping twice from the original would leave one of them in.
    auto stripped = std::dynamic_pointer_cast<IgnoreInvalidCertConditionPolicy>(
        ignore->stripOut(std::dynamic_pointer_cast<IgnoreInvalidCertConditionPolicy>(
            IgnoreInvalidCertConditionPolicy::IGNORE_WRONG_KEY_USAGE_ERRORS_POLICY)));
    return stripped->stripOut(std::dynamic_pointer_cast<IgnoreInvalidCertConditionPolicy>(
        IgnoreInvalidCertConditionPolicy::IGNORE_WEAK_KEY_ERRORS_POLICY));
}

// For log text only: the identifiers a and b give 'a' 'b' with a space after the last one too. An
// empty list gives empty text.
std::string quotedList(const std::vector<std::string>& identifiers) {
    std::string text;
    for (const std::string& identifier : identifiers) {
        text += "'" + identifier + "' ";
    }
    return text;
}

// Turns the set into a string through its stream operator, because the diagnostics record takes
// text. A set holding just CN_NO_MATCH gives [CN_NO_MATCH].
std::string printed(const std::set<CertStatus::Status>& statuses) {
    std::ostringstream text;
    text << statuses;
    return text.str();
}
}  // namespace

BaseCertVerifier::BaseCertVerifier(std::shared_ptr<PlatformCertVerifier> platformCertVerifier)
    : BaseCertVerifier(std::move(platformCertVerifier), PlatformVerificationHandler::create()) {}

// Takes the handler from the caller, where the other constructor creates the platform's own. The
// factories start as the default ones, so the setters are needed only to substitute them.
// Verification uses the platform verifier and the handler without a null test, so both must be
// present by then.
BaseCertVerifier::BaseCertVerifier(std::shared_ptr<PlatformCertVerifier> platformCertVerifier,
                                   std::shared_ptr<PlatformVerificationHandler> handler)
    : PolicyDriven(true),
      certContainerFactory_(std::make_shared<CertContainerFactory>()),
      platformCertVerifier_(std::move(platformCertVerifier)),
      altNameParserFactory_(std::make_shared<AltNameParserFactory>()),
      keyUsageParserFactory_(std::make_shared<KeyUsageParserFactory>()),
      keyStrengthParserFactory_(std::make_shared<KeyStrengthParserFactory>()),
      certificateDataFactory_(std::make_shared<CertificateDataFactory>()),
      platformVerificationHandler_(std::move(handler)) {}

// Gives up the shares in a fixed order, the reverse of the constructor's list: the handler first,
// the container factory last. An object that someone else still shares outlives this verifier.
BaseCertVerifier::~BaseCertVerifier() {
    platformVerificationHandler_.reset();
    certificateDataFactory_.reset();
    keyStrengthParserFactory_.reset();
    keyUsageParserFactory_.reset();
    altNameParserFactory_.reset();
    platformCertVerifier_.reset();
    certContainerFactory_.reset();
}

namespace {
// An empty factory would fail every later verification; it leaves the one in place.
template <class Factory>
void replaceFactory(std::shared_ptr<Factory>& member, std::shared_ptr<Factory> factory, const char* kind) {
    if (!factory) {
        VYN_LOG_ERROR(kLogger) << "Ignoring an empty " << kind << " factory";
        return;
    }
    member = std::move(factory);
}
}  // namespace

void BaseCertVerifier::setCertContainerFactory(std::shared_ptr<CertContainerFactory> factory) {
    replaceFactory(certContainerFactory_, std::move(factory), "certificate container");
}

// The parser factories are asked for a parser during each verification, so a replacement counts
// from the next doVerifyCertificate call and leaves a result already returned as it was.
void BaseCertVerifier::setAltNameParserFactory(std::shared_ptr<AltNameParserFactory> factory) {
    replaceFactory(altNameParserFactory_, std::move(factory), "alternative name parser");
}

void BaseCertVerifier::setKeyUsageParserFactory(std::shared_ptr<KeyUsageParserFactory> factory) {
    replaceFactory(keyUsageParserFactory_, std::move(factory), "key usage parser");
}

void BaseCertVerifier::setKeyStrengthParserFactory(std::shared_ptr<KeyStrengthParserFactory> factory) {
    replaceFactory(keyStrengthParserFactory_, std::move(factory), "key strength parser");
}

void BaseCertVerifier::setCertificateDataFactory(std::shared_ptr<CertificateDataFactory> factory) {
    replaceFactory(certificateDataFactory_, std::move(factory), "certificate data");
}

// Stores the policy here and passes the same object on to the handler. A null policy is dropped,
// since its nature is read straight away.
void BaseCertVerifier::addPolicy(std::shared_ptr<common::Policy> policy) {
    if (!policy) {
        return;
    }
    // Serves the log only: both the type and the nature must fit before the policy is printed as a
    // management policy. The policy is stored either way.
    if (const auto* management = dynamic_cast<const InvalidCertManagementPolicy*>(policy.get());
        management != nullptr && policy->getNature() == Nature::INVALID_CERT_MANAGEMENT) {
        VYN_LOG_DEBUG(kLogger) << "Adding INVALID_CERT_MANAGEMENT policy : " << *management;
    }
    // Has to come before the policy is stored, so that in FIPS mode neither this object nor the
    // handler receives the forbidden conditions.
    if (policy->getNature() == Nature::IGNORE_INVALID_CERT_CONDITION) {
        policy = withoutFipsForbiddenConditions(std::move(policy));
    }
    PolicyDriven::addPolicy(policy);
    if (platformVerificationHandler_) {
        platformVerificationHandler_->addPolicy(policy);
    }
}

// Mirrors addPolicy: removing the policy from only one of the two holders would leave the handler
// and this verifier working under different rules.
void BaseCertVerifier::removePolicy(common::Policy::Nature nature) {
    PolicyDriven::removePolicy(nature);
    if (platformVerificationHandler_) {
        platformVerificationHandler_->removePolicy(nature);
    }
}

// Unusable arguments return an internal error directly, without a diagnostics record and without
// asking the handler. A failure found later, inside doVerifyCertificate, does reach the handler,
// which may answer differently from the instant result.
CertResult BaseCertVerifier::verifyCertificate(const std::shared_ptr<CertContainer>& container, Identity& identity) {
    VYN_LOG_DEBUG(kLogger) << "verifyCertificate using ctx. Identity: " << log::pii(identity.toString());
    if (!container || !container->isValid()) {
        VYN_LOG_ERROR(kLogger) << "Received an invalid certContainer";
        return internalError();
    }
    if (!identity.isValid()) {
        VYN_LOG_ERROR(kLogger) << "Received an invalid identity";
        return internalError();
    }
    // May change the caller's identity: a name that matched is recorded in it.
    CertResult instantResult = doVerifyCertificate(container, identity);
    auto certificateData = certificateDataFactory_->buildCertificateData(container);
    return platformVerificationHandler_->handlePlatformVerificationResultSynchronously(
        instantResult, identity.getReferenceIdentifier(), identity.getIdentifierToDisplay(), certificateData);
}

// The return value tells whether the request was taken up, not whether the certificate is good: it
// is also true for a certificate that failed the checks. On false, the listener has not been
// passed on and result and requestId have not been written.
bool BaseCertVerifier::verifyCertificateAsync(const std::shared_ptr<CertContainer>& container, Identity& identity,
                                              std::shared_ptr<CertificateVerificationListener> listener,
                                              CertResult& result, unsigned int& requestId) {
    VYN_LOG_DEBUG(kLogger) << "verifyCertificateAsync using ctx. Identity: " << log::pii(identity.toString());
    if (!container || !container->isValid()) {
        VYN_LOG_ERROR(kLogger) << "Received an invalid cert context";
        return false;
    }
    if (!identity.isValid()) {
        VYN_LOG_ERROR(kLogger) << "Received an invalid identity";
        return false;
    }
    CertResult instantResult = doVerifyCertificate(container, identity);
    VYN_LOG_DEBUG(kLogger) << "Certificate initially verified, result: " << instantResult.result;
    auto certificateData = certificateDataFactory_->buildCertificateData(container);
    // The checks have already run on the calling thread; only the handler's decision may come
    // later. The handler receives the listener along with result and requestId, through which it
    // can report.
    platformVerificationHandler_->handlePlatformVerificationResultAsynchronously(
        certificateData, identity.getReferenceIdentifiers().front(), identity.getIdentifierToDisplay(),
        std::move(listener), instantResult, result, requestId);
    return true;
}

// Produces the instant result, before the handler has a say. The order matters: parse, ask the
// platform, run the own checks, merge, record, then apply the ignore policy. The parsers are built
// for this one run and carry the leaf's data from parseCert to the checks.
CertResult BaseCertVerifier::doVerifyCertificate(const std::shared_ptr<CertContainer>& container, Identity& identity) {
    bool ccMode = false;
    auto ccPolicy = getPolicy(Nature::COMMON_CRITERIA_USAGE);
    // A policy that is not set shows up as an object of nature UNKNOWN, not as a null pointer.
    // Common Criteria mode then stays off, and the run goes on with a warning.
    if (ccPolicy->getNature() == Nature::UNKNOWN) {
        VYN_LOG_WARNING(kLogger) << "CC Mode usage policy not available.";
    } else {
        auto usage = std::dynamic_pointer_cast<http::CommonCriteriaUsagePolicy>(ccPolicy);
        ccMode = usage && usage->isCommonCriteriaEnabled();
        VYN_LOG_INFO(kLogger) << "CC Mode is " << (ccMode ? "enabled." : "disabled.");
    }
    auto altNameParser = altNameParserFactory_->buildAltNameParser(ccMode);
    auto keyUsageParser = keyUsageParserFactory_->buildKeyUsageParser();
    auto keyStrengthParser = keyStrengthParserFactory_->buildKeyStrengthParser();

    // Without a parsed leaf none of the checks has data to work on, so the run ends here: the
    // platform is not asked, nothing is recorded in diagnostics and the ignore policy gets no
    // chance to clear the error.
    if (!container->hasValidLeafCert() ||
        !parseCert(container->getLeafCert(), altNameParser, keyUsageParser, keyStrengthParser)) {
        return internalError();
    }

    VYN_LOG_DEBUG(kLogger) << "About to verify the certificate.";
    // The container decides which form the platform sees: the single leaf or the whole chain. The
    // own checks look at the leaf in both cases.
    const std::set<CertStatus::Status> platform =
        container->isLeafCert() ? platformCertVerifier_->verifyCertificate(container->getLeafCert())
                                : platformCertVerifier_->verifyCertificate(container->getCertChain());
    VYN_LOG_DEBUG(kLogger) << "Result of platform cert verification: " << platform;

    // Runs even when the platform has already refused, so that the result names every problem and
    // the ignore policy has to cover them all.
    CertResult checks = checkCertificate(identity, altNameParser, keyUsageParser, keyStrengthParser);
    CertResult result = checks;
    // With the platform satisfied, the own checks alone are the result. Otherwise the result is
    // rebuilt as a failure: platform EXPIRED together with a name mismatch gives both EXPIRED and
    // CN_NO_MATCH.
    if (!CertStatus::representsVerificationSuccess(platform)) {
        result = CertResult{};
        result.result = CertResult::FAILURE;
        result.invalidReason = platform;
        // Successful checks carry the reason VALID, which must not be mixed in with the platform's
        // failures.
        if (checks.result != CertResult::SUCCESS) {
            result.invalidReason.insert(checks.invalidReason.begin(), checks.invalidReason.end());
        }
        result.identifierValidation = checks.identifierValidation;
        result.keyUsageResult = checks.keyUsageResult;
        result.keyStrengthResult = checks.keyStrengthResult;
        result.fingerprintMarkedAsValid = false;
    }
    // Recorded before the ignore policy is applied, so diagnostics show the real reasons even for
    // a certificate that is accepted in the end.
    addDiagnosticsRecord(identity.getIdentifierToDisplay(), result);
    applyIgnoreInvalidCertConditionPolicy(result);
    // Depends on the name check alone, not on the overall result: an expired certificate with a
    // matching name still sets the matched identifier.
    if (result.identifierValidation.result == CertIdentifierStatus::SUCCESS) {
        identity.setMatchedReferenceIdentifier(result.identifierValidation.matchedId);
    }
    return result;
}

// Fills the three parsers from the leaf and stops at the first that fails. Each must succeed,
// because the later checks read only what the parsers hold.
bool BaseCertVerifier::parseCert(const X509* certificate, const std::shared_ptr<AltNameParser>& altNameParser,
                                 const std::shared_ptr<KeyUsageParser>& keyUsageParser,
                                 const std::shared_ptr<KeyStrengthParser>& keyStrengthParser) {
    if (altNameParser->parse(certificate) != CertIdentifierStatus::SUCCESS) {
        VYN_LOG_ERROR(kLogger) << "Parsing of alternative names failed";
        return false;
    }
    if (keyUsageParser->parse(certificate) != CertKeyUsageResult::SUCCESS) {
        VYN_LOG_ERROR(kLogger) << "Parsing of key usage or extended key usage failed";
        return false;
    }
    if (keyStrengthParser->parse(certificate) != CertKeyStrengthResult::SUCCESS) {
        VYN_LOG_ERROR(kLogger) << "Parsing of key strength failed";
        return false;
    }
    return true;
}

// Runs all three checks without stopping at a failure, so that one result can carry several
// reasons, for example CN_NO_MATCH and WRONG_USAGE together.
CertResult BaseCertVerifier::checkCertificate(Identity& identity, const std::shared_ptr<AltNameParser>& altNameParser,
                                              const std::shared_ptr<KeyUsageParser>& keyUsageParser,
                                              const std::shared_ptr<KeyStrengthParser>& keyStrengthParser) {
    CertResult identityResult = checkIdentity(identity, altNameParser);
    CertResult usage = checkKeyUsage(keyUsageParser);
    CertResult strength = checkKeyStrength(keyStrengthParser);
    // On full success the identity result is reused, since it already holds the matched
    // identifier; only the other two details are added.
    if (identityResult.result == CertResult::SUCCESS && usage.result == CertResult::SUCCESS &&
        strength.result == CertResult::SUCCESS) {
        identityResult.invalidReason = {CertStatus::VALID};
        identityResult.keyUsageResult = usage.keyUsageResult;
        identityResult.keyStrengthResult = strength.keyStrengthResult;
        return identityResult;
    }
    CertResult result;
    result.result = CertResult::FAILURE;
    result.identifierValidation = identityResult.identifierValidation;
    result.keyUsageResult = usage.keyUsageResult;
    result.keyStrengthResult = strength.keyStrengthResult;
    // Only failed parts add their reasons. The detailed results above are copied for passed parts
    // too, so a caller can tell which check went wrong.
    for (const CertResult* part : {&identityResult, &usage, &strength}) {
        if (part->result == CertResult::FAILURE) {
            result.invalidReason.insert(part->invalidReason.begin(), part->invalidReason.end());
        }
    }
    return result;
}

// Tries up to three rules in turn. A match on the mandatory SNI name is enough by itself. Failing
// that, a mandatory identifier must match and so must one of the reference identifiers. With no
// mandatory identifier, one match among the reference identifiers will do.
CertResult BaseCertVerifier::checkIdentity(Identity& identity, const std::shared_ptr<AltNameParser>& parser) {
    VYN_LOG_DEBUG(kLogger) << "About to check for an Identity Match.";
    auto success = [](const CertIdentifierStatus& status) {
        CertResult result;
        result.result = CertResult::SUCCESS;
        result.identifierValidation = status;
        return result;
    };
    // A miss here is not final: the rules below still apply, although checkIdentifiers has by then
    // logged an error.
    if (identity.hasMandatoryReferenceIdentifierForSni()) {
        CertIdentifierStatus sni = checkIdentifiers(parser, {identity.getMandatoryReferenceIdentifierForSni()});
        if (sni.result == CertIdentifierStatus::SUCCESS) {
            return success(sni);
        }
    }
    if (identity.hasMandatoryReferenceIdentifier()) {
        CertIdentifierStatus mandatory = checkIdentifiers(parser, {identity.getMandatoryReferenceIdentifier()});
        if (mandatory.result != CertIdentifierStatus::SUCCESS) {
            return identityFailure(mandatory);
        }
        CertIdentifierStatus any = checkIdentifiers(parser, identity.getReferenceIdentifiers());
        if (any.result != CertIdentifierStatus::SUCCESS) {
            return identityFailure(any);
        }
        // Reports the mandatory identifier as the matched one, even if a different reference
        // identifier satisfied the second check.
        return success(mandatory);
    }
    CertIdentifierStatus any = checkIdentifiers(parser, identity.getReferenceIdentifiers());
    return any.result == CertIdentifierStatus::SUCCESS ? success(any) : identityFailure(any);
}

// Tries the identifiers in the order given and stops at the first match, which becomes matchedId.
// If none matches, the status is that of the last one tried: with a and b both failing, the
// outcome for b is returned.
CertIdentifierStatus BaseCertVerifier::checkIdentifiers(const std::shared_ptr<AltNameParser>& parser,
                                                        const std::vector<std::string>& identifiers) {
    CertIdentifierStatus status;
    for (const std::string& identifier : identifiers) {
        status.result = checkIdentifier(parser, identifier);
        if (status.result == CertIdentifierStatus::SUCCESS) {
            status.matchedId = identifier;
            break;
        }
    }
    if (status.result == CertIdentifierStatus::SUCCESS) {
        VYN_LOG_DEBUG(kLogger) << "Verification of identity succeeded. Matched identifier : '"
                               << log::pii(status.matchedId) << "'";
    } else {
        VYN_LOG_ERROR(kLogger) << "Verification of identity: " << log::pii(quotedList(identifiers)) << " failed.";
    }
    return status;
}

// Basic usage is checked first, and extended usage only if that passed, so keyUsageResult names
// the first obstacle. Either one leads to WRONG_USAGE, while a parser that holds no data leads to
// INTERNAL_ERROR.
CertResult BaseCertVerifier::checkKeyUsage(const std::shared_ptr<KeyUsageParser>& parser) {
    CertResult result;
    if (!parser->parsed()) {
        result.result = CertResult::FAILURE;
        result.invalidReason = {CertStatus::INTERNAL_ERROR};
        result.keyUsageResult = CertKeyUsageResult::INTERNAL_ERROR;
        return result;
    }
    CertKeyUsageResult::Result usage = checkBasicKeyUsage(parser);
    if (usage == CertKeyUsageResult::SUCCESS) {
        usage = checkExtendedKeyUsage(parser);
    }
    result.keyUsageResult = usage;
    if (usage == CertKeyUsageResult::SUCCESS) {
        result.result = CertResult::SUCCESS;
    } else {
        result.result = CertResult::FAILURE;
        result.invalidReason = {CertStatus::WRONG_USAGE};
    }
    return result;
}

// An absent extension places no restriction on the key and therefore passes. If it is present,
// digital signature or key encipherment is enough.
CertKeyUsageResult::Result BaseCertVerifier::checkBasicKeyUsage(const std::shared_ptr<KeyUsageParser>& parser) {
    if (!parser->hasBasicKeyUsage()) {
        VYN_LOG_INFO(kLogger) << "No basic key usage extension in the cert. Considering the KeyUsage as verified";
        return CertKeyUsageResult::SUCCESS;
    }
    CertKeyUsageResult::Result usage = parser->verifyBasicKeyUsage({BasicKeyUsage::DIGITAL_SIGNATURE});
    // Only a plain mismatch earns the second try; an internal error is returned as it stands.
    if (usage == CertKeyUsageResult::NO_MATCHING_BASIC_KEY_USAGE_FOUND) {
        usage = parser->verifyBasicKeyUsage({BasicKeyUsage::KEY_ENCIPHERMENT});
    }
    return usage;
}

// As with basic usage, a missing extension passes. A present one must allow server authentication
// or any purpose.
CertKeyUsageResult::Result BaseCertVerifier::checkExtendedKeyUsage(const std::shared_ptr<KeyUsageParser>& parser) {
    if (!parser->hasExtendedKeyUsage()) {
        VYN_LOG_INFO(kLogger)
            << "No extended key usage extension in the cert. Considering the ExtendedKeyUsage as verified";
        return CertKeyUsageResult::SUCCESS;
    }
    CertKeyUsageResult::Result usage = parser->verifyExtendedKeyUsage({ExtendedKeyUsage::SERVER_AUTH});
    // The any-purpose mark makes up for a missing server entry, but not for an internal error,
    // which falls through to the return below.
    if (usage == CertKeyUsageResult::NO_MATCHING_EXTENDED_KEY_USAGE_FOUND && parser->isAnyExtendedKeyUsageSet()) {
        return CertKeyUsageResult::SUCCESS;
    }
    return usage;
}

// The parser must have read the key even outside FIPS mode; only the comparison with the minimum
// is left out there.
CertResult BaseCertVerifier::checkKeyStrength(const std::shared_ptr<KeyStrengthParser>& parser) {
    CertResult result;
    if (!parser->parsed()) {
        result.result = CertResult::FAILURE;
        result.invalidReason = {CertStatus::INTERNAL_ERROR};
        result.keyStrengthResult = CertKeyStrengthResult::INTERNAL_ERROR;
        return result;
    }
    if (!common::FipsUtils::isFipsEnabled()) {
        result.result = CertResult::SUCCESS;
        result.keyStrengthResult = CertKeyStrengthResult::SUCCESS;
        return result;
    }
    result.keyStrengthResult = parser->verify(kFipsMinimumKeyBits);
    if (result.keyStrengthResult == CertKeyStrengthResult::SUCCESS) {
        result.result = CertResult::SUCCESS;
    } else {
        result.result = CertResult::FAILURE;
        result.invalidReason = {CertStatus::WEAK_KEY};
    }
    return result;
}

// A success is filed under the identifier that matched, a failure under the display name, because
// after a failure there may be no matched identifier.
void BaseCertVerifier::addDiagnosticsRecord(const std::string& identifierToDisplay, const CertResult& result) {
    using VYNDiagnostics::DiagnosticsWrapper;
    if (result.result == CertResult::SUCCESS) {
        DiagnosticsWrapper::AddRecord(VYNDiagnostics::RECORD_INFO, VYNDiagnostics::SECTION_CERTIFICATES,
                                      result.identifierValidation.matchedId, "VALID", 0, "", "");
    } else {
        DiagnosticsWrapper::AddRecord(VYNDiagnostics::RECORD_FAILURE, VYNDiagnostics::SECTION_CERTIFICATES,
                                      identifierToDisplay, printed(result.invalidReason), 0, "", "");
    }
}

// Lets the policy clear reasons and turns the result into a success only when no failure is left.
// With EXPIRED and WEAK_KEY present and just EXPIRED cleared, the result stays a failure. The
// detailed results, such as keyStrengthResult, keep their values.
void BaseCertVerifier::applyIgnoreInvalidCertConditionPolicy(CertResult& result) {
    if (CertStatus::representsVerificationSuccess(result.invalidReason)) {
        VYN_LOG_DEBUG(kLogger) << "Certificate verification was successful, not applying policy.";
        return;
    }
    auto policy = getPolicy(Nature::IGNORE_INVALID_CERT_CONDITION);
    if (policy->getNature() == Nature::UNKNOWN) {
        VYN_LOG_INFO(kLogger) << "Ignore invalid cert condition policy not available, not taking any action.";
        return;
    }
    // A policy from the default store has not passed through addPolicy, so FIPS mode is enforced here as well.
    auto ignore = std::dynamic_pointer_cast<IgnoreInvalidCertConditionPolicy>(withoutFipsForbiddenConditions(policy));
    if (!ignore) {
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "About to enforce ignore invalid cert condition policy.";
    // Works on the set in place, so a reason the policy removes is also missing from the result
    // the caller gets.
    ignore->enforce(result.invalidReason);
    if (CertStatus::representsVerificationSuccess(result.invalidReason)) {
        VYN_LOG_DEBUG(kLogger) << "Setting the certificate verification result to success.";
        result.result = CertResult::SUCCESS;
    }
}

}  // namespace vyn::cert
