#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vyn/cert/CertAcceptanceDecision.h"
#include "vyn/cert/CertStatus.h"
#include "vyn/cert/InvalidCertListener.h"
#include "vyn/common/PolicyDriven.h"
#include "vyn/framework/Condition.h"
#include "vyn/framework/Event.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/Mutex.h"

namespace vyn::cert {

class CertificateCacheAccessor;

/// The process-wide broker between the certificate policies and the host's user interface. It holds the host's
/// InvalidCertListener, sends it prompts, warnings and reports of rejected certificates, blocks a prompting
/// verification until the host answers, and records the answer in the decision caches.
///
/// One request is open per fingerprint: other verifications of that certificate wait for it, then take the decision
/// it left in the caches, or ask in turn when it left none. A prompt waits without a time-out; the library has none of
/// its own. Safe on any thread; the listener is called with no lock held and may answer from inside its call.
class VYN_EXPORT InvalidCertNotificationManager : public common::PolicyDriven {
public:
    struct VYN_EXPORT PromptDecision {
        enum Decision : std::int32_t {
            ACCEPT_FOR_SESSION = 0,
            DENY = 1,
            /// No usable answer.
            UNKNOWN = 2,
            // 3, unnamed: the manager was cleared while the request waited.
        };
        /// YES -> ACCEPT_FOR_SESSION, NO -> DENY, anything else -> UNKNOWN.
        static Decision build(CertAcceptanceDecision::Decision decision);
    };
    /// What a request ends with when the manager is cleared under it.
    static constexpr PromptDecision::Decision ABORTED = static_cast<PromptDecision::Decision>(3);

    struct VYN_EXPORT AcceptanceOptions {
        enum Options : std::int32_t {
            ACCEPT_FOR_SESSION = 0,
        };
    };
    /// Accepted or not, and the options of an acceptance.
    using Response = std::pair<bool, std::set<AcceptanceOptions::Options>>;

    /// The one instance, created on first use and registered, weakly, for changes of the default policies.
    static std::shared_ptr<InvalidCertNotificationManager> getInstance();

    ~InvalidCertNotificationManager() override;

    /// The host's answers to an open prompt, from any thread. False, changing nothing, when no prompt for the
    /// fingerprint is open or it was answered already. An acceptance is remembered for the session; a rejection
    /// only when asked to.
    virtual bool acceptInvalidCert(const std::string& fingerprint, std::set<AcceptanceOptions::Options> options);
    virtual bool rejectInvalidCert(const std::string& fingerprint, bool rememberRejection);
    virtual bool rejectInvalidCertAndRemember(const std::string& fingerprint);
    virtual bool rejectInvalidCertOnce(const std::string& fingerprint);

    /// Replaces the listener; also ends the aborted state that clearForTesting left.
    void registerInvalidCertListener(std::shared_ptr<InvalidCertListener> listener);
    /// True while a listener is registered.
    bool isInitialized();

    /// Asks the user and blocks until the answer; ABORTED when the manager was cleared meanwhile. Throws
    /// std::logic_error without a listener, when the listener throws one, or when no answer was stored.
    PromptDecision::Decision promptUserForAction(const std::string& commonName, const std::string& referenceIdentifier,
                                                 const std::string& identifierToDisplay,
                                                 std::set<CertStatus::Status> statuses, const std::string& fingerprint,
                                                 const std::string& leafCertificate,
                                                 const std::vector<std::string>& certificateChain,
                                                 const CertificateCacheAccessor& accessor);
    /// Warns the user without waiting, and remembers the certificate as accepted when `succeed`, else as rejected.
    /// Throws std::logic_error as a prompt does.
    void displayCertWarning(const std::string& commonName, const std::string& referenceIdentifier,
                            const std::string& identifierToDisplay, std::set<CertStatus::Status> statuses,
                            const std::string& fingerprint, const std::string& leafCertificate,
                            const std::vector<std::string>& certificateChain, bool succeed,
                            const CertificateCacheAccessor& accessor);
    /// Tells the listener of a rejected certificate; waits for nothing. Throws std::logic_error without a listener.
    void reportRejectedCert(const std::string& fingerprint, const std::string& commonName,
                            const std::string& identifierToDisplay, const std::set<CertStatus::Status>& statuses,
                            const std::string& leafCertificate, const std::vector<std::string>& certificateChain);

    /// Drops the listener and every request, wakes every waiting verification (they end ABORTED) and forgets the
    /// instance, so that the next getInstance builds a new one.
    virtual void clearForTesting();

private:
    InvalidCertNotificationManager();

    PromptDecision::Decision askOrWarn(InvalidCertPromptRequest request, bool succeed,
                                       const CertificateCacheAccessor& accessor);
    [[noreturn]] static void throwNoListener(const char* errorLine);
    PromptDecision::Decision getDecisionFromInProgressRequest(const std::string& fingerprint,
                                                              const CertificateCacheAccessor& accessor)
        VYN_REQUIRES(requestsMutex_);
    std::shared_ptr<Event> openRequest(const InvalidCertPromptRequest& request) VYN_REQUIRES(requestsMutex_);
    void sendRequest(const std::shared_ptr<InvalidCertListener>& listener, const InvalidCertPromptRequest& request,
                     Event& answered) VYN_EXCLUDES(requestsMutex_);
    bool respond(const std::string& fingerprint, bool accepted, bool remember,
                 std::set<AcceptanceOptions::Options> options);
    bool responseAvailable(const std::string& fingerprint);
    Response getResponse(const std::string& fingerprint);
    PromptDecision::Decision buildDecision(const Response& response);
    PromptDecision::Decision manageResponse(const std::string& fingerprint, const Response& response,
                                            const CertificateCacheAccessor& accessor);
    void completeRequest(const std::string& fingerprint, PromptDecision::Decision decision,
                         const CertificateCacheAccessor& accessor);
    bool canDecisionBePersisted();

    Mutex requestsMutex_ VYN_ACQUIRED_BEFORE(responsesMutex_);
    std::shared_ptr<InvalidCertListener> listener_ VYN_GUARDED_BY(requestsMutex_);
    std::map<std::string, std::shared_ptr<Event>> inProgressRequests_ VYN_GUARDED_BY(requestsMutex_);
    Mutex responsesMutex_;
    std::map<std::string, bool> responses_ VYN_GUARDED_BY(responsesMutex_);
    std::map<std::string, bool> rememberDecisions_ VYN_GUARDED_BY(responsesMutex_);
    std::map<std::string, std::set<AcceptanceOptions::Options>> acceptanceOptions_ VYN_GUARDED_BY(responsesMutex_);
    Condition requestCompleted_;  // waited on with requestsMutex_
    std::atomic<bool> aborted_{false};
};

/// "ACCEPT_FOR_SESSION", "DENY", "UNKNOWN", or "Unexpected value (n)".
VYN_EXPORT std::ostream& operator<<(std::ostream& os,
                                    InvalidCertNotificationManager::PromptDecision::Decision decision);
/// "ACCEPT_FOR_SESSION", or "Unexpected value (n)".
VYN_EXPORT std::ostream& operator<<(std::ostream& os,
                                    InvalidCertNotificationManager::AcceptanceOptions::Options option);
/// "Certificate accepted Options: ACCEPT_FOR_SESSION", "Certificate rejected".
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const InvalidCertNotificationManager::Response& response);

}  // namespace vyn::cert
