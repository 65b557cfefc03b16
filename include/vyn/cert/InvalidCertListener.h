#pragma once

#include <set>
#include <string>
#include <vector>

#include "vyn/cert/CertStatus.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// One question or warning about a certificate that failed verification.
struct VYN_EXPORT InvalidCertPromptRequest {
    std::string fingerprint;
    /// "Unknown" when the certificate names no common name.
    std::string commonName;
    std::string referenceIdentifier;
    std::string identifierToDisplay;
    /// The failures left after the ignore-condition policy.
    std::set<CertStatus::Status> statuses;
    /// PEM texts: the server's certificate, then the rest of its chain in chain order.
    std::string leafCertificate;
    std::vector<std::string> certificateChain;
    /// True for a prompt that waits for acceptInvalidCert or a reject; false for a warning.
    bool userCanDecide = false;
    /// Whether the host may keep the user's decision beyond this process.
    bool decisionCanBePersisted = false;
};

/// The host's user interface for invalid certificates, registered with InvalidCertNotificationManager.
///
/// Calls come on the verifying thread (a transfer thread inside a TLS handshake, or a shared-pool thread for an
/// asynchronous verification) with no lock of the manager held. A prompt's verification waits until the host answers
/// through the manager, which it may do from any thread, from inside promptUserForAction too.
class VYN_EXPORT InvalidCertListener {
public:
    InvalidCertListener() = default;
    InvalidCertListener(const InvalidCertListener&) = default;
    InvalidCertListener& operator=(const InvalidCertListener&) = default;
    virtual ~InvalidCertListener() = default;

    /// The record lives only for the call.
    virtual void promptUserForAction(const InvalidCertPromptRequest& request) = 0;
    /// A certificate was finally rejected. Nothing waits for the host.
    virtual void reportRejectedCert(std::string fingerprint, std::string commonName, std::string identifierToDisplay,
                                    std::set<CertStatus::Status> statuses, std::string leafCertificate,
                                    std::vector<std::string> certificateChain) = 0;
};

}  // namespace vyn::cert
