#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyn/cert/CertStatus.h"
#include "vyn/cert/InvalidCertManagementPolicy.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

class CertificateCacheAccessor;

/// The user-facing management policies: PROMPT_USER, NOTIFY_USER_AND_SUCCEED and NOTIFY_USER_AND_FAIL. They reach
/// the user through InvalidCertNotificationManager, and can be enforced only while the host has registered its
/// listener there. Made only by the builders below; immutable once built and shared freely between threads.
/// Enforcing PROMPT_USER blocks the verifying thread until the host answers; the notifying values do not wait.
///
/// Each carries a table of accepted transitions: a decision the user took for a certificate under some statuses still
/// stands when those statuses have been replaced by statuses the table lists for them.
class VYN_EXPORT UserInteractingInvalidCertManagementPolicy : public InvalidCertManagementPolicy {
public:
    using Transitions = std::map<CertStatus::Status, std::set<CertStatus::Status>>;

    /// Collects a transition table, then builds policies from it. Reusable: each build copies the current table.
    class VYN_EXPORT AvoidableUserInteractingInvalidCertManagementPolicyBuilder {
    public:
        virtual ~AvoidableUserInteractingInvalidCertManagementPolicyBuilder() = default;
        virtual std::shared_ptr<common::Policy> buildPolicy(PolicyValue::Value value, FailureClass failureClass);
        virtual std::shared_ptr<common::Policy> build() = 0;

        /// Lets a decision on `from` stand when `from` has become `to`. Nothing for a status onto itself.
        AvoidableUserInteractingInvalidCertManagementPolicyBuilder& acceptTransaction(CertStatus::Status from,
                                                                                      CertStatus::Status to);

    protected:
        explicit AvoidableUserInteractingInvalidCertManagementPolicyBuilder(bool prompting) : prompting_(prompting) {}

    private:
        Transitions acceptedTransitions_;
        bool prompting_;
    };

    /// Builds PROMPT_USER policies.
    class VYN_EXPORT PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder
        : public AvoidableUserInteractingInvalidCertManagementPolicyBuilder {
    public:
        PromptingAvoidableUserInteractingInvalidCertManagementPolicyBuilder();
        std::shared_ptr<common::Policy> build() override;
    };

    /// Builds NOTIFY_USER_AND_SUCCEED policies.
    class VYN_EXPORT NotifyingSucceedingAvoidableUserInteractingInvalidCertManagementPolicyBuilder
        : public AvoidableUserInteractingInvalidCertManagementPolicyBuilder {
    public:
        NotifyingSucceedingAvoidableUserInteractingInvalidCertManagementPolicyBuilder();
        std::shared_ptr<common::Policy> build() override;
    };

    /// Builds NOTIFY_USER_AND_FAIL policies.
    class VYN_EXPORT NotifyingFailingAvoidableUserInteractingInvalidCertManagementPolicyBuilder
        : public AvoidableUserInteractingInvalidCertManagementPolicyBuilder {
    public:
        NotifyingFailingAvoidableUserInteractingInvalidCertManagementPolicyBuilder();
        std::shared_ptr<common::Policy> build() override;
    };

    /// The base rule, then equal avoidable and prompting flags and equal transition tables.
    bool equals(const common::Policy& other) const override;

    using InvalidCertManagementPolicy::enforce;
    using InvalidCertManagementPolicy::verifyEnforceability;

    /// Applies the policy, asking or warning the user through the prompt broker. Under PROMPT_USER this blocks the
    /// calling thread, without a time-out, until the host answers. The strings are what the prompt record carries.
    /// The set becomes {VALID} on an acceptance and is left alone otherwise; ENFORCING_FAILURE when the broker
    /// failed or the answer could not be applied.
    virtual EnforcingResult enforce(std::set<CertStatus::Status>& statuses, const std::string& commonName,
                                    const std::string& referenceIdentifier, const std::string& identifierToDisplay,
                                    const std::string& fingerprint, const std::string& leafCertificate,
                                    const std::vector<std::string>& certificateChain,
                                    const CertificateCacheAccessor& accessor) const;
    /// True while the broker has a listener and the value is one of the three user-facing ones.
    virtual bool verifyEnforceability(std::set<CertStatus::Status>& statuses, const std::string& commonName,
                                      const std::string& referenceIdentifier, const std::string& identifierToDisplay,
                                      const std::string& fingerprint, const std::string& leafCertificate,
                                      const std::vector<std::string>& certificateChain) const;

    /// Decides, without asking anybody, whether a decision taken under `oldStatuses` stands for `newStatuses`:
    /// `accepted` is true when the transition table covers every new status. Never for INVALID_REVOKED.
    EnforcingResult enforceWithoutUserInteraction(const std::set<CertStatus::Status>& oldStatuses,
                                                  const std::set<CertStatus::Status>& newStatuses,
                                                  bool& accepted) const;
    bool verifyEnforceabilityWithoutUserInteraction(const std::set<CertStatus::Status>& oldStatuses,
                                                    const std::set<CertStatus::Status>& newStatuses) const;

    /// Whether a cached decision may stand in for asking the user. Always true.
    bool isAvoidable() const { return avoidable_; }
    /// True for PROMPT_USER: the user must answer before the verification can end.
    bool isPrompting() const { return prompting_; }
    const Transitions& getAcceptedTransitions() const { return acceptedTransitions_; }

    /// Public for std::make_shared; hosts use the builders.
    UserInteractingInvalidCertManagementPolicy(PolicyValue::Value value, FailureClass failureClass, bool prompting,
                                               Transitions acceptedTransitions);

private:
    bool evaluateTransition(const std::set<CertStatus::Status>& oldStatuses,
                            const std::set<CertStatus::Status>& newStatuses) const;

    const bool avoidable_ = true;
    const bool prompting_;
    const Transitions acceptedTransitions_;
};

}  // namespace vyn::cert
