#include "vyn/cert/PlatformVerificationHandler.h"

#include <stdexcept>

#include "cert/decision/AsyncCertTask.h"
#include "cert/decision/CertVerificationFailureManager.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/logger/Log.h"
#include "vyn/cert/InvalidCertManagementPolicy.h"
#include "vyn/cert/InvalidCertNotificationManager.h"
#include "vyn/cert/UserInteractingInvalidCertManagementPolicy.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

using Decision = CertAcceptanceDecision::Decision;
using Nature = common::Policy::PolicyNature;

bool isAvailable(const std::shared_ptr<common::Policy>& policy) {
    return policy && policy->getNature() != Nature::UNKNOWN;
}

const InvalidCertManagementPolicy* asManagementPolicy(const std::shared_ptr<common::Policy>& policy) {
    return dynamic_cast<const InvalidCertManagementPolicy*>(policy.get());
}
}  // namespace

PlatformVerificationHandler::PlatformVerificationHandler() : PolicyDriven(false) {}

PlatformVerificationHandler::~PlatformVerificationHandler() = default;

std::shared_ptr<PlatformVerificationHandler> PlatformVerificationHandler::create() {
    return std::make_shared<PlatformVerificationHandler>();
}

CertResult PlatformVerificationHandler::executeTask(CertResult instantResult, const std::string& referenceIdentifier,
                                                    std::shared_ptr<CertificateData> certificateData,
                                                    const std::string& identifierToDisplay) {
    return handlePlatformVerificationResultSynchronously(instantResult, referenceIdentifier, identifierToDisplay,
                                                         certificateData);
}

CertResult PlatformVerificationHandler::handlePlatformVerificationResultSynchronously(
    const CertResult& instantResult, const std::string& referenceIdentifier, const std::string& identifierToDisplay,
    const std::shared_ptr<CertificateData>& certificateData) {
    VYN_LOG_INFO(kLogger) << "Verification result : " << instantResult.result
                          << " reason : " << instantResult.invalidReason;
    const auto policy = getPolicy(Nature::INVALID_CERT_MANAGEMENT);
    CertResult finalResult = instantResult;
    if (!CertStatus::representsVerificationSuccess(finalResult.invalidReason)) {
        VYN_LOG_DEBUG(kLogger) << "The policy has to be enforced.";
        switch (CertVerificationFailureManager::manageCertValidationFailure(
            certificateData, referenceIdentifier, identifierToDisplay, finalResult.invalidReason, policy)) {
            case Decision::YES:
                finalResult.result = CertResult::SUCCESS;
                break;
            case Decision::POLICY_ENFORCEMENT_ERROR:
            case Decision::UNKNOWN:
                finalResult.result =
                    policyFailureCanBeIgnored(policy) ? CertResult::SUCCESS : CertResult::POLICY_NOT_ENFORCED_ERROR;
                break;
            default:
                finalResult.result = CertResult::FAILURE;
                break;
        }
        // A policy that could not be applied may be ignored, but never so as to pass a revoked certificate.
        if (finalResult.invalidReason.contains(CertStatus::INVALID_REVOKED)) {
            finalResult.result = CertResult::FAILURE;
        }
    }
    guaranteeResultConsistency(finalResult, referenceIdentifier);
    if (finalResult.result == CertResult::FAILURE) {
        showErrorNotification(finalResult.invalidReason, identifierToDisplay, certificateData, policy);
    }
    VYN_LOG_DEBUG(kLogger) << "finalResult: " << finalResult.result;
    return finalResult;
}

void PlatformVerificationHandler::handlePlatformVerificationResultAsynchronously(
    std::shared_ptr<CertificateData> certificateData, const std::string& referenceIdentifier,
    const std::string& identifierToDisplay, std::shared_ptr<CertificateVerificationListener> listener,
    const CertResult& instantResult, CertResult& result, unsigned& requestId) {
    const auto policy = getPolicy(Nature::INVALID_CERT_MANAGEMENT);
    if (instantResultIsFinalResult(instantResult.result, policy)) {
        result = instantResult;
        requestId = 0;
        return;
    }
    // No answer of the user can pass a revoked certificate, so there is nothing to wait for.
    if (policyDoesNotRequireUserInput(policy) || instantResult.invalidReason.contains(CertStatus::INVALID_REVOKED)) {
        VYN_LOG_DEBUG(kLogger) << "policy does not interact with the user, applying policy";
        result = handlePlatformVerificationResultSynchronously(instantResult, referenceIdentifier, identifierToDisplay,
                                                               certificateData);
        requestId = 0;
        return;
    }

    VYN_LOG_DEBUG(kLogger) << "policy interacts with the user, checking for a cached decision-";
    auto statuses = instantResult.invalidReason;
    switch (CertVerificationFailureManager::checkCertificateCachedDecision(certificateData, statuses, policy)) {
        case Decision::YES:
            VYN_LOG_DEBUG(kLogger) << "Certificate is cached as accepted. No background task will be enqueued.";
            result = CertResult{};
            result.result = CertResult::SUCCESS;
            result.identifierValidation = {CertIdentifierStatus::SUCCESS, referenceIdentifier};
            result.keyUsageResult = CertKeyUsageResult::SUCCESS;
            result.keyStrengthResult = CertKeyStrengthResult::SUCCESS;
            requestId = 0;
            return;
        case Decision::NO:
            VYN_LOG_DEBUG(kLogger) << "Certificate is cached as rejected. No background task will be enqueued.";
            showErrorNotification(instantResult.invalidReason, identifierToDisplay, certificateData, policy);
            result = instantResult;
            requestId = 0;
            return;
        case Decision::POLICY_ENFORCEMENT_ERROR:
            VYN_LOG_WARNING(kLogger) << "Unable to get a valid status of certificate cache: POLICY_ENFORCEMENT_ERROR";
            break;
        default:
            break;
    }
    queueRequest(std::move(certificateData), referenceIdentifier, identifierToDisplay, std::move(listener),
                 instantResult, requestId);
    result = instantResult;
}

void PlatformVerificationHandler::queueRequest(std::shared_ptr<CertificateData> certificateData,
                                               const std::string& referenceIdentifier,
                                               const std::string& identifierToDisplay,
                                               std::shared_ptr<CertificateVerificationListener> listener,
                                               const CertResult& instantResult, unsigned& requestId) {
    auto taskData = std::make_shared<CertificateTaskData>(std::move(certificateData));
    taskData->referenceIdentifier = referenceIdentifier;
    taskData->identifierToDisplay = identifierToDisplay;
    taskData->requestId = CertificateAsyncTask::generateRequestId();
    taskData->listener = std::move(listener);
    taskData->instantResult = instantResult;
    const unsigned id = taskData->requestId;
    VYN_LOG_DEBUG(kLogger) << "Adding task to a thread pool for request [" << id << "].";
    std::shared_ptr<CertVerifierTask> owner = shared_from_this();
    QIVCoreUtils::ThreadUtils::runInThreadPool(
        std::make_shared<CertificateAsyncTask>(std::move(taskData), std::move(owner)));
    requestId = id;
}

bool PlatformVerificationHandler::instantResultIsFinalResult(CertResult::Result resultCode,
                                                             const std::shared_ptr<common::Policy>& policy) {
    if (resultCode == CertResult::SUCCESS) {
        VYN_LOG_DEBUG(kLogger) << "Certificate is valid. No background task will be enqueued.";
        return true;
    }
    if (!isAvailable(policy)) {
        VYN_LOG_INFO(kLogger) << "No INVALID_CERT_MANAGEMENT policy available, returning the cert verification result.";
        return true;
    }
    return false;
}

bool PlatformVerificationHandler::policyDoesNotRequireUserInput(const std::shared_ptr<common::Policy>& policy) {
    if (!isAvailable(policy)) {
        VYN_LOG_ERROR(kLogger) << "No INVALID_CERT_MANAGEMENT policy available in policyNotRequiresUserInput. "
                                  "Unexpected condition";
        return true;
    }
    const auto* management = asManagementPolicy(policy);
    if (management == nullptr) {
        return false;
    }
    if (!management->isUserInteracting()) {
        return true;
    }
    const auto* user = dynamic_cast<const UserInteractingInvalidCertManagementPolicy*>(management);
    return user == nullptr || !user->isPrompting();
}

void PlatformVerificationHandler::guaranteeResultConsistency(CertResult& result,
                                                             const std::string& referenceIdentifier) {
    if (result.result == CertResult::SUCCESS) {
        VYN_LOG_DEBUG(kLogger) << "Verification successful, forcing identifier verification status to SUCCESS";
        result.identifierValidation.result = CertIdentifierStatus::SUCCESS;
        result.keyUsageResult = CertKeyUsageResult::SUCCESS;
        result.keyStrengthResult = CertKeyStrengthResult::SUCCESS;
    }
    if (result.identifierValidation.result == CertIdentifierStatus::SUCCESS) {
        result.identifierValidation.matchedId = referenceIdentifier;
    }
}

void PlatformVerificationHandler::showErrorNotification(const std::set<CertStatus::Status>& statuses,
                                                        const std::string& identifierToDisplay,
                                                        const std::shared_ptr<CertificateData>& certificateData,
                                                        const std::shared_ptr<common::Policy>& policy) {
    if (!isAvailable(policy)) {
        VYN_LOG_INFO(kLogger)
            << "No INVALID_CERT_MANAGEMENT policy available, not showing rejected certificate warning";
        return;
    }
    const auto* management = asManagementPolicy(policy);
    if (management == nullptr || !management->isUserInteracting()) {
        VYN_LOG_INFO(kLogger) << "INVALID_CERT_MANAGEMENT policy not interacting with the user, not showing rejected "
                                 "certificate warning";
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "Notifying the InvalidCertListener about certificate rejection";
    std::vector<std::string> chain =
        certificateData ? certificateData->getCertificateChain() : std::vector<std::string>();
    std::string leaf;
    if (!chain.empty()) {
        leaf = std::move(chain.front());
        chain.erase(chain.begin());
    }
    try {
        InvalidCertNotificationManager::getInstance()->reportRejectedCert(
            certificateData ? certificateData->getFingerprint() : std::string(),
            certificateData ? certificateData->getCommonName() : std::string(), identifierToDisplay, statuses, leaf,
            chain);
    } catch (const std::logic_error& error) {
        VYN_LOG_ERROR(kLogger) << "Unable to Notifying the InvalidCertListener, received a logic_error from "
                                  "InvalidCertNotificationManager: "
                               << error.what();
    }
}

}  // namespace vyn::cert
