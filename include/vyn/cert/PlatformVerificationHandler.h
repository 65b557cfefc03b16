#pragma once

#include <memory>
#include <string>

#include "vyn/cert/CertResult.h"
#include "vyn/cert/CertificateData.h"
#include "vyn/common/Policy.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

class CertificateVerificationListener;

/// Turns the instant result of one verification (chain, names, key checks) into the caller's answer: it applies the
/// invalid-certificate management policy, the decision caches and, where the policy says so, asks the user. Every
/// verifier owns one and hands it the policies it is given. Safe on any thread.
class VYN_EXPORT PlatformVerificationHandler {
public:
    virtual ~PlatformVerificationHandler() = default;

    /// May block the calling thread while the user is asked.
    virtual CertResult handlePlatformVerificationResultSynchronously(
        const CertResult& instantResult, const std::string& referenceIdentifier, const std::string& identifierToDisplay,
        std::shared_ptr<CertificateData> certificateData) = 0;
    /// Never blocks for the user. Writes both outputs: a request id of 0 means `result` is final; any other id names
    /// a queued request whose final result reaches `listener` under that id, and `result` holds the instant result.
    virtual void handlePlatformVerificationResultAsynchronously(
        std::shared_ptr<CertificateData> certificateData, const std::string& referenceIdentifier,
        const std::string& identifierToDisplay, std::shared_ptr<CertificateVerificationListener> listener,
        CertResult instantResult, CertResult& result, unsigned& requestId) = 0;

    virtual void addPolicy(std::shared_ptr<common::Policy> policy) = 0;
    virtual void removePolicy(common::Policy::Nature nature) = 0;

    /// The library's handler, with the process's default policies.
    static std::shared_ptr<PlatformVerificationHandler> create();
};

}  // namespace vyn::cert
