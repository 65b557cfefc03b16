/*
 * Hands the certificate check of a TLS context to the application's verifier and remembers what
 * the context was verified for. prepareContext stores a VerificationRecord in the context and
 * installs verifyCb, which asks the verifier during the handshake and marks the record.
 * connectionTrust later reaches that record through the curl handle and compares its identity with
 * what a request expects. Records that name a cache are also counted in one process-wide list
 * under a mutex, which hasConnectionVerifiedOtherwise searches. completeIdentity fills in missing
 * names, which must happen before the identity is moved into prepareContext.
 */
#include "http/tls/SslUtils.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "framework/util/Ascii.h"
#include "http/tls/OpenSSLOptions.h"
#include "platform/logger/Log.h"
#include "vyn/framework/Mutex.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.SslUtils");

// OpenSSL reads this as a colon-separated list in order of preference. No pair with SHA-1 is in
// it.
const char* const kSignatureAlgorithms =
    "RSA-PSS+SHA256:RSA-PSS+SHA384:RSA-PSS+SHA512:RSA+SHA256:RSA+SHA384:RSA+SHA512:ECDSA+SHA256:ECDSA+SHA384:"
    "ECDSA+SHA512";

// OpenSSL may call this with null for a context that holds no record, and delete ignores null.
// Deleting a record also runs its destructor, which takes it out of the live count.
void freeRecord(void* /*parent*/, void* record, CRYPTO_EX_DATA* /*data*/, int /*index*/, long /*argl*/,
                void* /*argp*/) {
    delete static_cast<VerificationRecord*>(record);
}

/// The slot in which a context keeps its record; OpenSSL frees the record with the context.
int recordIndex() {
    // The index is requested once for the process. A negative result means failure and is kept
    // too, so users of the index test for it.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeRecord);
    return index;
}

VerificationRecord* recordOf(const SSL_CTX* context) {
    const int index = recordIndex();
    return index < 0 ? nullptr : static_cast<VerificationRecord*>(SSL_CTX_get_ex_data(context, index));
}

// Picks the verifier overload by which optional names are present, so that an empty SNI or display
// name is not passed on as if it were one.
bool askStrict(CertVerifier& verifier, X509_STORE_CTX* storeContext, const ConnectionIdentity& identity) {
    const auto& references = identity.customReferenceIdentifiers;
    const bool hasSni = !identity.sniName.empty();
    const bool hasDisplay = !identity.identifierToDisplay.empty();
    if (hasSni && hasDisplay) {
        return verifier.verifyCertificate(storeContext, identity.sniName, identity.serverCurlFqdn, references,
                                          identity.identifierToDisplay);
    }
    if (hasSni) {
        return verifier.verifyCertificate(storeContext, identity.sniName, identity.serverCurlFqdn, references);
    }
    if (hasDisplay) {
        return verifier.verifyCertificate(storeContext, identity.serverCurlFqdn, references,
                                          identity.identifierToDisplay);
    }
    return verifier.verifyCertificate(storeContext, identity.serverCurlFqdn, references);
}

/// Every identity becomes a reference identity of equal rank. The list is built for each handshake from what the
/// request gave, so that names appended for one server never stay for another.
bool askSoft(CertVerifier& verifier, X509_STORE_CTX* storeContext, const ConnectionIdentity& identity) {
    std::vector<std::string> references = identity.customReferenceIdentifiers;
    // With SNI "a", curl name "b" and custom "c" the list is c, a, b. Without SNI, custom names
    // stand alone, and "b" is used only when there are none.
    if (!identity.sniName.empty()) {
        references.push_back(identity.sniName);
        references.push_back(identity.serverCurlFqdn);
    } else if (references.empty()) {
        references.push_back(identity.serverCurlFqdn);
    }
    if (!identity.identifierToDisplay.empty()) {
        return verifier.verifyCertificate(storeContext, references, identity.identifierToDisplay);
    }
    return verifier.verifyCertificate(storeContext, references);
}

// The verifier is dereferenced unchecked, so the caller must have tested it, as verifyCb does. A
// model outside the two cases leaves the verdict false and the certificate is rejected.
bool judge(X509_STORE_CTX* storeContext, const ConnectionIdentity& identity) {
    const IdentityMatchModel model = identity.certIdentityValidationModel;
    bool verified = false;
    switch (model) {
        case IdentityMatchModel::STRICT_MATCH:
            verified = askStrict(*identity.certVerifier, storeContext, identity);
            break;
        case IdentityMatchModel::SOFT_MATCH:
            verified = askSoft(*identity.certVerifier, storeContext, identity);
            break;
        default:
            VYN_LOG_ERROR(kLogger) << "Unrecognized IdentityMatchModel value: " << static_cast<std::uint32_t>(model);
            break;
    }
    if (verified) {
        VYN_LOG_INFO(kLogger) << "Certificate Verified by application using " << model << " identity matching model.";
    } else {
        VYN_LOG_ERROR(kLogger) << "Certificate NOT Verified by application using " << model
                               << " identity matching model.";
    }
    return verified;
}

/// The open connections' records, counted by place and identity: a multiplexed client keeps dozens of connections to
/// one server, all verified for the same identity, and a request asks before every transfer whether any of them was
/// verified otherwise.
struct LiveRecords {
    struct Kind {
        ConnectionPlace place;
        ConnectionIdentity identity;
        std::size_t count = 0;

        // Hosts are compared exactly here, so "A.example" and "a.example" are counted as two
        // kinds. The search in hasConnectionVerifiedOtherwise ignores letter case and finds both.
        bool holds(const VerificationRecord& record) const {
            return place.cache == record.place.cache && place.port == record.place.port &&
                   place.host == record.place.host && identity == record.identity;
        }
    };

    Mutex mutex;
    std::vector<Kind> kinds VYN_GUARDED_BY(mutex);
};

LiveRecords& liveRecords() {
    // Not destroyed, so a record freed while the process exits still finds the mutex and the list.
    static auto* const live = new LiveRecords;
    return *live;
}

}  // namespace

VerificationRecord::VerificationRecord(ConnectionIdentity identity, ConnectionPlace place)
    : identity(std::move(identity)), place(std::move(place)) {
    // The parameters share the members' names and have been moved from by now, so the members must
    // be reached through this. A record without a cache is not counted.
    if (this->place.cache != nullptr) {
        auto& live = liveRecords();
        ScopedLock lock(live.mutex);
        const auto kind =
            std::find_if(live.kinds.begin(), live.kinds.end(), [&](const auto& kind) { return kind.holds(*this); });
        if (kind != live.kinds.end()) {
            ++kind->count;
        } else {
            live.kinds.push_back({this->place, this->identity, 1});
        }
    }
}

VerificationRecord::~VerificationRecord() {
    if (place.cache != nullptr) {
        auto& live = liveRecords();
        ScopedLock lock(live.mutex);
        // The kind is found again by value, so place and identity must stay as they were at
        // construction; otherwise the count would never go down.
        const auto kind =
            std::find_if(live.kinds.begin(), live.kinds.end(), [&](const auto& kind) { return kind.holds(*this); });
        // A kind must go when its count reaches zero, because the search does not look at the
        // count and would still report connections that are gone.
        if (kind != live.kinds.end() && --kind->count == 0) {
            live.kinds.erase(kind);
        }
    }
}

bool SslUtils::hasConnectionVerifiedOtherwise(const ConnectionPlace& place, const ConnectionIdentity& identity) {
    return hasConnectionVerifiedOtherwise(
        place, [&identity](const ConnectionIdentity& recorded) { return recorded == identity; });
}

bool SslUtils::hasConnectionVerifiedOtherwise(const ConnectionPlace& place, const ExpectsIdentity& expects) {
    return hasConnectionVerifiedOtherwise(place.cache, place.host, place.port, expects);
}

bool SslUtils::hasConnectionVerifiedOtherwise(const void* cache, const std::string& host, unsigned int port,
                                              ExpectsIdentityRef expects) {
    auto& live = liveRecords();
    // The expects callback runs while this lock is held. It must not create or destroy a record
    // that has a cache, since that takes the same mutex.
    ScopedLock lock(live.mutex);
    return std::any_of(live.kinds.begin(), live.kinds.end(), [&](const LiveRecords::Kind& kind) {
        // The host is written as the URL wrote it, most often alike on both sides.
        return kind.place.cache == cache && kind.place.port == port &&
               (kind.place.host == host || ascii::iequals(kind.place.host, host)) && !expects(kind.identity);
    });
}

IdentityCompletion SslUtils::completeIdentity(ConnectionIdentity& identity, const std::string& urlHost) {
    // Taken as a copy before any field is filled. Without SNI and with both names empty, URL host
    // "a.example" becomes the display name and the curl name. With SNI set, the URL host is not
    // used.
    const std::string fqdn = identity.sniName.empty() ? urlHost : identity.serverCurlFqdn;
    IdentityCompletion completion;
    if (identity.identifierToDisplay.empty()) {
        identity.identifierToDisplay = fqdn;
        completion.identifierToDisplayDerived = true;
    }
    if (identity.serverCurlFqdn.empty()) {
        identity.serverCurlFqdn = fqdn;
        // Custom references given by the caller keep this false, even though the curl name was
        // filled in.
        completion.referenceIdentifiersDerived = identity.customReferenceIdentifiers.empty();
    }
    return completion;
}

void SslUtils::prepareContext(SSL_CTX* context, ConnectionIdentity identity, ConnectionPlace place) {
    SSL_CTX_set1_sigalgs_list(context, kSignatureAlgorithms);
    // SSL_CTX_set_options only adds bits, so a version already switched off on the context stays
    // off. The mask has to be read before the identity is moved away below.
    SSL_CTX_set_options(context, static_cast<std::uint64_t>(OpenSSLOptions::getOptions(identity.tlsVersionMask)));
    // Ownership passes to the context when the store below succeeds; until then this function must
    // free the record.
    auto* record = new VerificationRecord(std::move(identity), std::move(place));
    const int index = recordIndex();
    // The old record goes only once the slot holds the new one: a failed store leaves it there for the context
    // to free.
    VerificationRecord* const old = recordOf(context);
    if (index < 0 || SSL_CTX_set_ex_data(context, index, record) != 1) {
        // Without a record the callback has nothing to judge by, and rejects.
        delete record;
        record = nullptr;
    } else {
        delete old;
    }
    // This callback replaces OpenSSL's own chain verification, so the handshake depends on the
    // verdict of verifyCb alone. The record it receives lives as long as the context keeps it in
    // its slot.
    SSL_CTX_set_cert_verify_callback(context, &SslUtils::verifyCb, record);
}

int SslUtils::verifyCb(X509_STORE_CTX* storeContext, void* arg) {
    auto* record = static_cast<VerificationRecord*>(arg);
    if (record == nullptr) {
        VYN_LOG_ERROR(kLogger)
            << "The private data passed to the verify callback from SSL is NULL, unable to operate on it.";
        return 0;
    }
    // Clears the mark of an earlier handshake on this context, so that every rejection below
    // leaves the record unverified.
    record->verified = false;
    if (!record->identity.certVerifier) {
        VYN_LOG_ERROR(kLogger) << "No Certificate Verifier set, rejecting the certificate";
        return 0;
    }
    bool verified = false;
    // OpenSSL's C code calls this function, and an exception must not unwind through it. A
    // verifier that throws counts as one that rejects.
    try {
        verified = judge(storeContext, record->identity);
    } catch (const std::exception& e) {
        VYN_LOG_ERROR(kLogger) << "The certificate verifier failed, rejecting the certificate: " << e.what();
    } catch (...) {
        VYN_LOG_ERROR(kLogger) << "The certificate verifier failed, rejecting the certificate";
    }
    if (!verified) {
        return 0;
    }
    // A verifier that built the chain itself may have left that check's error here; its answer is the verdict.
    X509_STORE_CTX_set_error(storeContext, X509_V_OK);
    record->verified = true;
    return 1;
}

SslUtils::ConnectionTrust SslUtils::connectionTrust(CURL* handle, const ConnectionIdentity& identity) {
    return connectionTrust(handle, [&identity](const ConnectionIdentity& recorded) { return recorded == identity; });
}

// The lookup sets trust to the reason for a missing identity. An identity that was verified but is
// not the expected one also ends as NOT_VERIFIED.
SslUtils::ConnectionTrust SslUtils::connectionTrust(CURL* handle, const ExpectsIdentity& expects) {
    ConnectionTrust trust = ConnectionTrust::NOT_VERIFIED;
    const ConnectionIdentity* const identity = verifiedIdentity(handle, trust);
    if (identity == nullptr || !expects(*identity)) {
        return trust;
    }
    return ConnectionTrust::VERIFIED;
}

// Returns a pointer into the record that the connection's context owns, so it must not be kept
// beyond that context. On null, trust tells a handle without a TLS session from a session that was
// not verified.
const ConnectionIdentity* SslUtils::verifiedIdentity(CURL* handle, ConnectionTrust& trust) {
    curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || session == nullptr ||
        session->internals == nullptr) {
        trust = ConnectionTrust::NO_TLS;
        return nullptr;
    }
    trust = ConnectionTrust::NOT_VERIFIED;
    // The internals pointer is an SSL object only with the OpenSSL backend, so this test must come
    // before the cast.
    if (session->backend != CURLSSLBACKEND_OPENSSL) {
        return nullptr;
    }
    const auto* record = recordOf(SSL_get_SSL_CTX(static_cast<const SSL*>(session->internals)));
    if (record == nullptr || !record->verified) {
        return nullptr;
    }
    return &record->identity;
}

}  // namespace vyn::http
