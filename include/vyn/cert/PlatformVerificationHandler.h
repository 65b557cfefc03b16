#pragma once

#include <memory>
#include <set>
#include <string>

#include "vyn/cert/CertResult.h"
#include "vyn/cert/CertVerifierTask.h"
#include "vyn/cert/CertificateData.h"
#include "vyn/common/Policy.h"
#include "vyn/common/PolicyDriven.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

class CertificateVerificationListener;

/// Turns the instant result of one verification (chain, names, key checks) into the caller's answer: it applies the
/// invalid-certificate management policy, the decision caches and, where the policy says so, asks the user through
/// InvalidCertNotificationManager; it reports a finally rejected certificate to the host. A revoked certificate is
/// refused whatever the policies say. Every verifier owns one and hands it the policies it is given. Safe on any
/// thread; it has no lock of its own.
///
/// Always owned by a std::shared_ptr: an asynchronous request holds the handler, and with it its policies, until
/// it has been answered.
class VYN_EXPORT PlatformVerificationHandler : public common::PolicyDriven,
                                               public CertVerifierTask,
                                               public std::enable_shared_from_this<PlatformVerificationHandler> {
public:
    PlatformVerificationHandler();
    ~PlatformVerificationHandler() override;

    /// The library's handler, with the process's default policies.
    static std::shared_ptr<PlatformVerificationHandler> create();

    /// Under PROMPT_USER this blocks the calling thread, without a time-out, until the host answers.
    virtual CertResult handlePlatformVerificationResultSynchronously(
        const CertResult& instantResult, const std::string& referenceIdentifier, const std::string& identifierToDisplay,
        const std::shared_ptr<CertificateData>& certificateData);
    /// Never blocks for the user. Writes both outputs: a request id of 0 means `result` is final; any other id names
    /// a queued request whose final result reaches `listener` under that id, once, on a shared-pool thread (perhaps
    /// before this call returns), and `result` holds the instant result.
    virtual void handlePlatformVerificationResultAsynchronously(
        std::shared_ptr<CertificateData> certificateData, const std::string& referenceIdentifier,
        const std::string& identifierToDisplay, std::shared_ptr<CertificateVerificationListener> listener,
        const CertResult& instantResult, CertResult& result, unsigned& requestId);

    /// The queued request's work: the synchronous handling.
    CertResult executeTask(CertResult instantResult, const std::string& referenceIdentifier,
                           std::shared_ptr<CertificateData> certificateData,
                           const std::string& identifierToDisplay) override;

private:
    bool instantResultIsFinalResult(CertResult::Result resultCode, const std::shared_ptr<common::Policy>& policy);
    bool policyDoesNotRequireUserInput(const std::shared_ptr<common::Policy>& policy);
    void guaranteeResultConsistency(CertResult& result, const std::string& referenceIdentifier);
    void showErrorNotification(const std::set<CertStatus::Status>& statuses, const std::string& identifierToDisplay,
                               const std::shared_ptr<CertificateData>& certificateData,
                               const std::shared_ptr<common::Policy>& policy);
    void queueRequest(std::shared_ptr<CertificateData> certificateData, const std::string& referenceIdentifier,
                      const std::string& identifierToDisplay, std::shared_ptr<CertificateVerificationListener> listener,
                      const CertResult& instantResult, unsigned& requestId);
};

}  // namespace vyn::cert
