/*
 * Passes invalid certificates to the host's listener and turns its answers into decisions, with at
 * most one open request per fingerprint. A verifying thread opens a request, calls the listener
 * and, for a prompt, sleeps on the request's event until respond stores an answer and sets it.
 * completeRequest then updates the caches, removes the request and wakes the threads waiting on
 * the same certificate, which look in the caches before asking themselves. requestsMutex_ guards
 * the listener and the open requests, responsesMutex_ the answers; where both are held,
 * requestsMutex_ is taken first.
 */
#include "vyn/cert/InvalidCertNotificationManager.h"

#include <stdexcept>

#include "framework/util/NameTable.h"
#include "platform/logger/Log.h"
#include "vyn/cert/CertificateCacheAccessor.h"
#include "vyn/cert/PersistInvalidCertDecisionPolicy.h"
#include "vyn/common/DefaultPoliciesStore.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

using Manager = InvalidCertNotificationManager;
using Decision = Manager::PromptDecision::Decision;
using Options = Manager::AcceptanceOptions::Options;

constexpr auto kDecisionNames = nameTable<Decision>({
    {Decision::ACCEPT_FOR_SESSION, "ACCEPT_FOR_SESSION"},
    {Decision::DENY, "DENY"},
    {Decision::UNKNOWN, "UNKNOWN"},
});
constexpr auto kOptionNames = nameTable<Options>({{Options::ACCEPT_FOR_SESSION, "ACCEPT_FOR_SESSION"}});

constexpr const char* kNoListener =
    "No InvalidCertListener registered to the InvalidCertNotificationManager. Unexpected condition!";
constexpr const char* kNoListenerToPrompt =
    "Unable to prompt the user. InvalidCertListener not registered. Unexpected condition!";
constexpr const char* kNoListenerToWarn =
    "Unable to display a warning to the user. InvalidCertListener not registered. Unexpected condition!";
constexpr const char* kNoListenerToReport =
    "Unable to report a rejected invalid certificate to the user. InvalidCertListener not registered. Unexpected "
    "condition!";

/// The one instance, replaced after clearForTesting. Never destroyed: verifications may still run at exit.
struct Instance {
    Mutex mutex;
    std::shared_ptr<Manager> manager VYN_GUARDED_BY(mutex);
};
// The language runs the initialiser of a function's static once even when threads race to it, so
// the mutex needs no protection of its own.
Instance& instance() {
    static auto* const holder = new Instance;
    return *holder;
}

// Whether the decision may be persisted is settled only once the request is sure to be sent.
InvalidCertPromptRequest makeRequest(const std::string& commonName, const std::string& referenceIdentifier,
                                     const std::string& identifierToDisplay, std::set<CertStatus::Status> statuses,
                                     const std::string& fingerprint, const std::string& leafCertificate,
                                     const std::vector<std::string>& certificateChain, bool userCanDecide) {
    // Designated initialisers have to follow the order in which the struct declares its members.
    // The status set is this function's own copy and is moved; the other arguments are references
    // and are copied.
    return {.fingerprint = fingerprint,
            .commonName = commonName,
            .referenceIdentifier = referenceIdentifier,
            .identifierToDisplay = identifierToDisplay,
            .statuses = std::move(statuses),
            .leafCertificate = leafCertificate,
            .certificateChain = certificateChain,
            .userCanDecide = userCanDecide,
            .decisionCanBePersisted = false};
}
}  // namespace

// Decisions other than YES and NO, such as POLICY_ENFORCEMENT_ERROR, become UNKNOWN, so a failed
// check is never shown as the user's refusal.
Decision Manager::PromptDecision::build(CertAcceptanceDecision::Decision decision) {
    switch (decision) {
        case CertAcceptanceDecision::YES:
            return ACCEPT_FOR_SESSION;
        case CertAcceptanceDecision::NO:
            return DENY;
        default:
            return UNKNOWN;
    }
}

// Creation and registration for policy changes happen under one lock, so racing callers get the
// same instance and each instance is registered once, before any caller has it.
std::shared_ptr<Manager> Manager::getInstance() {
    auto& holder = instance();
    ScopedLock lock(holder.mutex);
    if (!holder.manager) {
        holder.manager.reset(new Manager);
        common::DefaultPoliciesStore::registerForDefaultPoliciesChanges(holder.manager);
    }
    return holder.manager;
}

Manager::InvalidCertNotificationManager() : PolicyDriven(true) {}

Manager::~InvalidCertNotificationManager() = default;

// Replaces any earlier listener; a null pointer leaves the manager without one, and prompts then
// throw. Clearing aborted_ makes a manager usable again after clearForTesting. Requests already
// sent are not sent again to the new listener.
void Manager::registerInvalidCertListener(std::shared_ptr<InvalidCertListener> listener) {
    ScopedLock lock(requestsMutex_);
    listener_ = std::move(listener);
    aborted_ = false;
}

bool Manager::isInitialized() {
    ScopedLock lock(requestsMutex_);
    return listener_ != nullptr;
}

// The false passed as succeed has no effect here, since askOrWarn reads it only for warnings.
Decision Manager::promptUserForAction(const std::string& commonName, const std::string& referenceIdentifier,
                                      const std::string& identifierToDisplay, std::set<CertStatus::Status> statuses,
                                      const std::string& fingerprint, const std::string& leafCertificate,
                                      const std::vector<std::string>& certificateChain,
                                      const CertificateCacheAccessor& accessor) {
    return askOrWarn(makeRequest(commonName, referenceIdentifier, identifierToDisplay, std::move(statuses), fingerprint,
                                 leafCertificate, certificateChain, true),
                     false, accessor);
}

// Nobody is asked: succeed already holds the outcome, and the listener is merely told. The
// decision returned by askOrWarn is dropped because the caller knows it.
void Manager::displayCertWarning(const std::string& commonName, const std::string& referenceIdentifier,
                                 const std::string& identifierToDisplay, std::set<CertStatus::Status> statuses,
                                 const std::string& fingerprint, const std::string& leafCertificate,
                                 const std::vector<std::string>& certificateChain, bool succeed,
                                 const CertificateCacheAccessor& accessor) {
    askOrWarn(makeRequest(commonName, referenceIdentifier, identifierToDisplay, std::move(statuses), fingerprint,
                          leafCertificate, certificateChain, false),
              succeed, accessor);
}

// A prompt and a warning take one road: wait for an open request on the same certificate and take its decision,
// or open a request of their own. A prompt then waits for the host's answer; a warning completes at once with the
// outcome it announced. Once a request is open it is completed on every way out, so that no later verification of
// the certificate waits for it in vain.
Decision Manager::askOrWarn(InvalidCertPromptRequest request, bool succeed, const CertificateCacheAccessor& accessor) {
    const bool prompt = request.userCanDecide;
    const char* const noListener = prompt ? kNoListenerToPrompt : kNoListenerToWarn;
    ScopedLock requestsLock(requestsMutex_);
    if (!listener_) {
        requestsLock.unlock();
        throwNoListener(noListener);
    }
    VYN_LOG_DEBUG(kLogger) << (prompt ? "Prompting the user for invalid cert " : "Warning the user for invalid cert ")
                           << log::pii(request.commonName) << " with fingerprint " << request.fingerprint
                           << " reporting failure " << request.statuses;

    // UNKNOWN means that no request is open for this fingerprint. requestsMutex_ is held from that
    // check until openRequest has made its entry, so two threads cannot both open one. Any other
    // value, ABORTED included, ends the call without reaching the listener.
    const Decision pending = getDecisionFromInProgressRequest(request.fingerprint, accessor);
    if (pending != Decision::UNKNOWN) {
        requestsLock.unlock();
        VYN_LOG_DEBUG(kLogger) << (prompt ? "Got a decision from in progress request : "
                                          : "Got a decision from in progress request: ")
                               << pending;
        return pending;
    }

    // Read again after the wait: the host may have replaced its listener meanwhile, and the one it dropped would
    // never answer.
    const auto listener = listener_;
    if (!listener) {
        requestsLock.unlock();
        throwNoListener(noListener);
    }
    request.decisionCanBePersisted = canDecisionBePersisted();
    const std::string fingerprint = request.fingerprint;
    auto answered = openRequest(request);
    // Released before the listener is called: the host may answer during that call, and respond
    // needs this mutex. Waiting with it held would block the very answer being waited for.
    requestsLock.unlock();
    try {
        sendRequest(listener, request, *answered);
        // A warning has no answer to read, so its outcome is completed as if the user had chosen
        // it. With succeed true, ACCEPT_FOR_SESSION goes to the accepted cache, where threads
        // waiting on this certificate can find it.
        if (!prompt) {
            completeRequest(fingerprint, succeed ? Decision::ACCEPT_FOR_SESSION : Decision::DENY, accessor);
            return succeed ? Decision::ACCEPT_FOR_SESSION : Decision::DENY;
        }
        // clearForTesting sets the event without storing an answer, so getResponse would throw.
        // Nothing needs completing here, as clearForTesting has already emptied the maps and woken
        // the waiters.
        if (aborted_) {
            VYN_LOG_WARNING(kLogger) << "No decision to report. The request has been aborted";
            return ABORTED;
        }
        return manageResponse(fingerprint, getResponse(fingerprint), accessor);
    } catch (const std::logic_error& error) {
        VYN_LOG_ERROR(kLogger) << "received a logic_error from InvalidCertListener::prompUserForAction : "
                               << error.what();
        // ABORTED writes nothing to the caches but still frees the fingerprint. A waiting thread
        // then finds no cached decision from this request and can open one of its own.
        completeRequest(fingerprint, ABORTED, accessor);
        throw;
    } catch (...) {
        VYN_LOG_ERROR(kLogger) << "received an exception from InvalidCertListener::prompUserForAction";
        completeRequest(fingerprint, ABORTED, accessor);
        throw;
    }
}

// Never returns. The log line names the action that failed, while the exception carries the same
// text for all of them. askOrWarn calls it before a request is open, so there is nothing to clean
// up.
void Manager::throwNoListener(const char* errorLine) {
    VYN_LOG_ERROR(kLogger) << errorLine;
    throw std::logic_error(kNoListener);
}

// The caller holds requestsMutex_ once; waiting releases it.
Decision Manager::getDecisionFromInProgressRequest(const std::string& fingerprint,
                                                   const CertificateCacheAccessor& accessor) {
    // A loop, because one condition variable serves all certificates: a wake-up may belong to
    // another fingerprint, or another waiter may have opened a new request for this one first.
    while (inProgressRequests_.contains(fingerprint)) {
        VYN_LOG_DEBUG(kLogger) << "There is an in progress request for this cert. Waiting for its completion";
        requestCompleted_.wait(&requestsMutex_);
        VYN_LOG_DEBUG(kLogger) << "In progress request completed";
        // Tested before the caches, so that an abort is reported as such even if a decision
        // happens to be cached.
        if (aborted_) {
            return ABORTED;
        }
        // The accessor belongs to the waiting caller, so the cached decision is judged against
        // that caller's own statuses, not those of the request that has just ended. An accepted
        // result also changes them to {VALID}.
        switch (accessor.buildDecisionFromCache()) {
            case CertAcceptanceDecision::YES:
                VYN_LOG_DEBUG(kLogger) << "Found a cached response";
                return Decision::ACCEPT_FOR_SESSION;
            case CertAcceptanceDecision::NO:
                VYN_LOG_DEBUG(kLogger) << "Found a cached response";
                return Decision::DENY;
            // An answer that was not remembered ends here as well. If the fingerprint is free by
            // now, the loop ends with UNKNOWN and the caller opens its own request.
            default:
                VYN_LOG_DEBUG(kLogger)
                    << "No cached responses found checking if there is any other in progress request for it";
        }
    }
    VYN_LOG_DEBUG(kLogger) << "No in progress requests";
    return Decision::UNKNOWN;
}

// Records the request as in progress; the event is set when the host answers.
std::shared_ptr<Event> Manager::openRequest(const InvalidCertPromptRequest& request) {
    VYN_LOG_DEBUG(kLogger) << "Sending a request to the InvalidCertListener. The user "
                           << (request.userCanDecide ? "can" : "cannot") << " take a decision";
    // Shared between the map and askOrWarn, so the event outlives its map entry when
    // clearForTesting empties the map while a thread still sleeps on it.
    auto answered = std::make_shared<Event>(true);
    inProgressRequests_[request.fingerprint] = answered;
    return answered;
}

// Calls the listener, with requestsMutex_ released, and for a prompt waits for the answer.
void Manager::sendRequest(const std::shared_ptr<InvalidCertListener>& listener, const InvalidCertPromptRequest& request,
                          Event& answered) {
    listener->promptUserForAction(request);
    VYN_LOG_DEBUG(kLogger) << "Request sent";

    // The host may answer before promptUserForAction returns, and then there is no need to sleep.
    // A warning skips the wait altogether.
    if (request.userCanDecide && !responseAvailable(request.fingerprint)) {
        VYN_LOG_DEBUG(kLogger) << "No response available yet, waiting for a response to come";
        answered.wait();
    }
}

// An acceptance is always marked to be remembered, but it takes effect only through its options:
// with an empty set buildDecision yields UNKNOWN and nothing is cached.
bool Manager::acceptInvalidCert(const std::string& fingerprint, std::set<AcceptanceOptions::Options> options) {
    VYN_LOG_DEBUG(kLogger) << "User has accepted the request with fingerprint " << fingerprint;
    return respond(fingerprint, true, true, std::move(options));
}

// Without rememberRejection the refusal holds for the open request alone. It stays out of the
// rejected cache, so a later verification of the certificate may ask again.
bool Manager::rejectInvalidCert(const std::string& fingerprint, bool rememberRejection) {
    VYN_LOG_DEBUG(kLogger) << "User has rejected the request with fingerprint " << fingerprint;
    return respond(fingerprint, false, rememberRejection, {});
}

bool Manager::rejectInvalidCertAndRemember(const std::string& fingerprint) {
    return rejectInvalidCert(fingerprint, true);
}

bool Manager::rejectInvalidCertOnce(const std::string& fingerprint) {
    return rejectInvalidCert(fingerprint, false);
}

// Runs on the host's thread. The first answer wins: false tells the host that no request is open
// for the fingerprint, or that it has already been answered, and in both cases nothing changes.
bool Manager::respond(const std::string& fingerprint, bool accepted, bool remember,
                      std::set<AcceptanceOptions::Options> options) {
    ScopedLock requestsLock(requestsMutex_);
    const auto request = inProgressRequests_.find(fingerprint);
    if (request == inProgressRequests_.end()) {
        VYN_LOG_ERROR(kLogger) << (accepted ? "Received an accept response for a prompt request not in progress"
                                            : "Received a reject response for a prompt request not in progress");
        return false;
    }
    // Taken second, as in completeRequest and clearForTesting. The opposite order in any one place
    // could deadlock with the others.
    ScopedLock responsesLock(responsesMutex_);
    if (responses_.contains(fingerprint)) {
        VYN_LOG_ERROR(kLogger) << (accepted
                                       ? "Received an accept response for a prompt request that has already a response"
                                       : "Received a reject response for a prompt request that has already a response");
        return false;
    }
    responses_[fingerprint] = accepted;
    rememberDecisions_[fingerprint] = remember;
    if (accepted && !options.empty()) {
        acceptanceOptions_[fingerprint] = std::move(options);
    }
    // Set last, once the answer, its remember flag and its options are stored, so that the woken
    // thread finds them complete.
    request->second->set();
    VYN_LOG_DEBUG(kLogger) << "Signal has been sent.";
    return true;
}

bool Manager::responseAvailable(const std::string& fingerprint) {
    VYN_LOG_DEBUG(kLogger) << "Checking if a response is available";
    ScopedLock lock(responsesMutex_);
    return responses_.contains(fingerprint);
}

// Copies the answer and leaves the entries in place, since completeRequest still needs the
// remember flag and erases them afterwards. With no answer stored it throws, and askOrWarn then
// completes the request as ABORTED.
Manager::Response Manager::getResponse(const std::string& fingerprint) {
    ScopedLock lock(responsesMutex_);
    const auto response = responses_.find(fingerprint);
    if (response == responses_.end()) {
        VYN_LOG_ERROR(kLogger) << "Unable to retrieve a response to prompt request. Unexpected condition!";
        throw std::logic_error("No response available for a completed prompt request. Unexpected condition!");
    }
    std::set<Options> options;
    if (const auto stored = acceptanceOptions_.find(fingerprint); stored != acceptanceOptions_.end()) {
        options = stored->second;
    } else if (response->second) {
        VYN_LOG_WARNING(kLogger)
            << "The prompt request has been accepted but no options have been provided. Unexpected condition!";
    }
    return {response->second, std::move(options)};
}

// An acceptance counts only with a known option: {true, {ACCEPT_FOR_SESSION}} gives
// ACCEPT_FOR_SESSION, while {true, {}} gives UNKNOWN. For a refusal the options are not looked at.
Decision Manager::buildDecision(const Response& response) {
    if (!response.first) {
        return Decision::DENY;
    }
    Decision decision = Decision::UNKNOWN;
    for (const auto option : response.second) {
        if (option == Options::ACCEPT_FOR_SESSION) {
            decision = Decision::ACCEPT_FOR_SESSION;
        } else {
            VYN_LOG_WARNING(kLogger) << "Received an unmanaged option" << static_cast<int>(option);
        }
    }
    return decision;
}

Decision Manager::manageResponse(const std::string& fingerprint, const Response& response,
                                 const CertificateCacheAccessor& accessor) {
    const Decision decision = buildDecision(response);
    VYN_LOG_INFO(kLogger) << "Managing the response received: " << response << " User decision is " << decision;
    completeRequest(fingerprint, decision, accessor);
    return decision;
}

// The caches are written before the request is erased and the waiters are woken. In the other
// order a waiter could look too early, find no decision and prompt the user a second time.
void Manager::completeRequest(const std::string& fingerprint, Decision decision,
                              const CertificateCacheAccessor& accessor) {
    VYN_LOG_DEBUG(kLogger) << "Completing the request";
    // The default for requests without a stored answer, such as a warning the host did not respond
    // to. Only an answer marked as not to be remembered keeps a decision out of the caches.
    bool remembered = true;
    {
        // Held just for this lookup. Keeping it would mean taking requestsMutex_ below while
        // holding responsesMutex_, against the order used in respond.
        ScopedLock lock(responsesMutex_);
        if (const auto entry = rememberDecisions_.find(fingerprint); entry != rememberDecisions_.end()) {
            remembered = entry->second;
        }
    }
    // UNKNOWN and ABORTED match neither branch, so an unusable answer or a failed listener call
    // leaves no trace in the caches.
    if (remembered && decision == Decision::ACCEPT_FOR_SESSION) {
        accessor.updateCacheAccepted();
    } else if (remembered && decision == Decision::DENY) {
        accessor.updateCacheRejected();
    }
    {
        ScopedLock requestsLock(requestsMutex_);
        ScopedLock responsesLock(responsesMutex_);
        inProgressRequests_.erase(fingerprint);
        responses_.erase(fingerprint);
        rememberDecisions_.erase(fingerprint);
        acceptanceOptions_.erase(fingerprint);
        VYN_LOG_DEBUG(kLogger) << "Notifying any possible waiting request on this certificate";
        // Wakes every waiter, not just one, because the threads may be waiting on different
        // fingerprints and a single wake-up could go to the wrong one.
        requestCompleted_.broadcast();
    }
    VYN_LOG_DEBUG(kLogger) << "Request completed";
}

// A one-way report: it opens no request, waits for no answer and leaves the caches alone. It
// throws std::logic_error when no listener is registered.
void Manager::reportRejectedCert(const std::string& fingerprint, const std::string& commonName,
                                 const std::string& identifierToDisplay, const std::set<CertStatus::Status>& statuses,
                                 const std::string& leafCertificate, const std::vector<std::string>& certificateChain) {
    std::shared_ptr<InvalidCertListener> listener;
    {
        ScopedLock lock(requestsMutex_);
        // The copy keeps the listener alive through the call below even if another thread replaces
        // it, and lets the call run without the mutex.
        listener = listener_;
    }
    if (!listener) {
        throwNoListener(kNoListenerToReport);
    }
    VYN_LOG_DEBUG(kLogger) << "Sending a rejected invalid cert event to the InvalidCertListener for cert with "
                              "fingerprint "
                           << fingerprint;
    listener->reportRejectedCert(fingerprint, commonName, identifierToDisplay, statuses, leafCertificate,
                                 certificateChain);
}

// Persisting is allowed unless a policy says otherwise: the default stays when the policy is
// reported with nature UNKNOWN or is not a PersistInvalidCertDecisionPolicy. Otherwise enforce is
// handed the flag and may change it.
bool Manager::canDecisionBePersisted() {
    bool persist = true;
    const auto policy = getPolicy(common::Policy::PolicyNature::PERSIST_INVALID_CERT_DECISION);
    if (policy->getNature() == common::Policy::PolicyNature::UNKNOWN) {
        VYN_LOG_WARNING(kLogger) << "Persist Invalid Cert Decision Policy not available, using default value";
        return persist;
    }
    if (const auto* persistPolicy = dynamic_cast<const PersistInvalidCertDecisionPolicy*>(policy.get())) {
        persistPolicy->enforce(persist);
    }
    return persist;
}

void Manager::clearForTesting() {
    VYN_LOG_DEBUG(kLogger) << "Cleaning the state. We MUST be in a test";
    {
        ScopedLock requestsLock(requestsMutex_);
        ScopedLock responsesLock(responsesMutex_);
        listener_.reset();
        // Raised before the events are set and the condition is broadcast, so that woken threads
        // see the abort instead of looking for an answer that has been cleared.
        aborted_ = true;
        for (const auto& [fingerprint, answered] : inProgressRequests_) {
            answered->set();
        }
        inProgressRequests_.clear();
        responses_.clear();
        rememberDecisions_.clear();
        acceptanceOptions_.clear();
        requestCompleted_.broadcast();
    }
    auto& holder = instance();
    ScopedLock lock(holder.mutex);
    // Drops the shared instance only if it is still this object, so clearing an older manager does
    // not discard its successor. The next getInstance then builds a new one.
    if (holder.manager.get() == this) {
        holder.manager.reset();
    }
}

std::ostream& operator<<(std::ostream& os, Decision decision) {
    return kDecisionNames.printOrUnexpected(os, decision);
}

std::ostream& operator<<(std::ostream& os, Options option) {
    return kOptionNames.printOrUnexpected(os, option);
}

// Gives, for example, "Certificate accepted Options: ACCEPT_FOR_SESSION", or just "Certificate
// rejected" when there are no options. manageResponse logs answers in this form.
std::ostream& operator<<(std::ostream& os, const Manager::Response& response) {
    os << "Certificate " << (response.first ? "accepted" : "rejected");
    if (!response.second.empty()) {
        os << " Options:";
        for (const auto option : response.second) {
            os << " " << option;
        }
    }
    return os;
}

}  // namespace vyn::cert
