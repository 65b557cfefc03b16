/*
 * Supplies the handler that PlatformVerificationHandler::create() returns, which settles a
 * verification result on the spot with no user or listener involved. The synchronous method can
 * turn a success into a failure but never the reverse, and then brings the detailed results in
 * line with the outcome. The asynchronous method wraps it and delivers the answer through its
 * output parameters.
 */
#include "platform/logger/Log.h"
#include "vyn/cert/PlatformVerificationHandler.h"
#include "vyn/common/PolicyDriven.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

/// Answers without asking anybody: a failed verification stays failed, so nothing passes that the checks refused.
class FailClosedVerificationHandler final : public PlatformVerificationHandler, public common::PolicyDriven {
public:
    FailClosedVerificationHandler() : PolicyDriven(false) {}

    CertResult handlePlatformVerificationResultSynchronously(const CertResult& instantResult,
                                                             const std::string& referenceIdentifier,
                                                             const std::string& /*identifierToDisplay*/,
                                                             std::shared_ptr<CertificateData> /*data*/) override {
        VYN_LOG_INFO(kLogger) << "Verification result : " << instantResult.result
                              << " reason : " << instantResult.invalidReason;
        CertResult result = instantResult;
        // Must come before the success block. A result marked SUCCESS whose reason is not a
        // success status becomes FAILURE here and so keeps its detailed results; in the other
        // order they would be overwritten with SUCCESS.
        if (!CertStatus::representsVerificationSuccess(result.invalidReason)) {
            result.result = CertResult::FAILURE;
        }
        if (result.result == CertResult::SUCCESS) {
            result.identifierValidation.result = CertIdentifierStatus::SUCCESS;
            result.keyUsageResult = CertKeyUsageResult::SUCCESS;
            result.keyStrengthResult = CertKeyStrengthResult::SUCCESS;
        }
        // Looks at the identifier result, not the overall one: a certificate that failed for
        // another reason but matched by name still reports the matched identifier.
        if (result.identifierValidation.result == CertIdentifierStatus::SUCCESS) {
            result.identifierValidation.matchedId = referenceIdentifier;
        }
        return result;
    }

    void handlePlatformVerificationResultAsynchronously(std::shared_ptr<CertificateData> data,
                                                        const std::string& referenceIdentifier,
                                                        const std::string& identifierToDisplay,
                                                        std::shared_ptr<CertificateVerificationListener> /*listener*/,
                                                        CertResult instantResult, CertResult& result,
                                                        unsigned& requestId) override {
        // The answer is complete when this returns, so the listener is never called and the caller
        // must read `result` at once.
        result = handlePlatformVerificationResultSynchronously(instantResult, referenceIdentifier, identifierToDisplay,
                                                               std::move(data));
        // Set explicitly so that the caller does not read a leftover value; no request stays
        // pending.
        requestId = 0;
    }

    // The class name is needed in both forwards: without it each function would call itself
    // without end.
    void addPolicy(std::shared_ptr<common::Policy> policy) override { PolicyDriven::addPolicy(std::move(policy)); }
    void removePolicy(common::Policy::Nature nature) override { PolicyDriven::removePolicy(nature); }
};
}  // namespace

std::shared_ptr<PlatformVerificationHandler> PlatformVerificationHandler::create() {
    return std::make_shared<FailClosedVerificationHandler>();
}

}  // namespace vyn::cert
