#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "framework/util/FunctionRef.h"
#include "vyn/http/CertVerifier.h"
#include "vyn/http/IdentityMatchModel.h"

namespace vyn::http {

/// What a TLS connection's certificate is judged against: the identities a request expects of its server, the way
/// they are matched, the verifier that judges and the TLS versions the request accepts. Two requests that expect
/// the same may share a verified connection; any difference needs a connection verified anew.
///
/// A request's expectation is also compared field by field in place (expectsConnectionIdentity): a field added here
/// is compared there too.
struct ConnectionIdentity {
    std::string identifierToDisplay;
    std::string serverCurlFqdn;
    std::string sniName;
    std::vector<std::string> customReferenceIdentifiers;
    IdentityMatchModel certIdentityValidationModel = IdentityMatchModel::SOFT_MATCH;
    /// Compared by identity: another verifier may judge differently.
    std::shared_ptr<CertVerifier> certVerifier;
    long tlsVersionMask = 7;

    bool operator==(const ConnectionIdentity& other) const = default;
};

/// Which identity values completeIdentity filled in from the host.
struct IdentityCompletion {
    bool identifierToDisplayDerived = false;
    bool referenceIdentifiersDerived = false;
};

/// Where a connection lives: the connection cache that keeps it (the easy or multi handle that owns the cache) and
/// the host and port of the URL that opened it.
struct ConnectionPlace {
    const void* cache = nullptr;
    std::string host;
    unsigned int port = 0;
};

/// What a TLS context holds for its verification. The context owns it, so that every handshake on its connection,
/// a renegotiation too, reads it whatever became of the request that opened the connection. While it lives, the
/// connection's place and identity are known to hasConnectionVerifiedOtherwise.
struct VerificationRecord {
    explicit VerificationRecord(ConnectionIdentity identity, ConnectionPlace place = {});
    ~VerificationRecord();
    VerificationRecord(const VerificationRecord&) = delete;
    VerificationRecord& operator=(const VerificationRecord&) = delete;

    const ConnectionIdentity identity;
    const ConnectionPlace place;
    /// The last handshake's certificate was accepted.
    std::atomic<bool> verified{false};
};

/// The certificate verification of the library's TLS connections, which replaces OpenSSL's own chain verification
/// and leaves the whole decision to the request's certificate verifier.
///
/// Everything runs on the thread that performs the transfer, inside libcurl; verifyCb blocks while the verifier
/// does (it may ask the user).
class SslUtils {
public:
    SslUtils() = delete;

    /// Fills what the options left empty from the host that libcurl contacts: the identifier to display and the
    /// server's host name. With a TLS server name, the server's host name as set with the URL stands in for the
    /// host, even when it is empty.
    static IdentityCompletion completeIdentity(ConnectionIdentity& identity, const std::string& urlHost);

    /// Prepares a new connection's context: the signature algorithms, the TLS versions of the identity's mask, and
    /// verifyCb judging the certificate against `identity`, which the context keeps until it is freed.
    static void prepareContext(SSL_CTX* context, ConnectionIdentity identity, ConnectionPlace place = {});

    /// The certificate verification callback; `arg` is the context's VerificationRecord. 1 accepts the chain, 0
    /// fails the handshake. Accepting leaves X509_V_OK in the store context, so that OpenSSL and libcurl take the
    /// verifier's answer as the verdict.
    static int verifyCb(X509_STORE_CTX* storeContext, void* arg);

    enum class ConnectionTrust {
        /// The transfer's connection carries no TLS.
        NO_TLS,
        /// Its certificate was accepted for exactly this identity.
        VERIFIED,
        /// It was verified for another identity, or not at all.
        NOT_VERIFIED,
    };

    /// Tells whether a request expects exactly the identity a connection was prepared for.
    using ExpectsIdentity = std::function<bool(const ConnectionIdentity& recorded)>;

    /// Whether the connection that the handle is about to send a request on was verified for `identity`. Asked
    /// before each request of a transfer, on a reused connection and after each redirect alike.
    static ConnectionTrust connectionTrust(CURL* handle, const ConnectionIdentity& identity);
    /// The same, with `expects` asked only about a verified TLS connection's identity: what the request expects is
    /// known only from the URL's parse.
    static ConnectionTrust connectionTrust(CURL* handle, const ExpectsIdentity& expects);
    /// The identity for which the connection that the handle is about to send a request on was verified, for
    /// whoever judges it in place; null when there is none, with `trust` set to why (NO_TLS or NOT_VERIFIED).
    static const ConnectionIdentity* verifiedIdentity(CURL* handle, ConnectionTrust& trust);

    /// Whether `place`'s cache still holds a TLS connection to its host and port that was prepared for another
    /// identity. libcurl would pick such a connection without regard to the identity, and connectionTrust would
    /// refuse it; a transfer then asks for a fresh connection instead. Safe on any thread.
    static bool hasConnectionVerifiedOtherwise(const ConnectionPlace& place, const ConnectionIdentity& identity);
    /// The same, with `expects` telling the identities the request expects from the others. It is asked under the
    /// lock of the connections' records, and must not block.
    static bool hasConnectionVerifiedOtherwise(const ConnectionPlace& place, const ExpectsIdentity& expects);
    /// A callable that tells the identities a request expects, held by reference for the length of one call.
    using ExpectsIdentityRef = FunctionRef<bool(const ConnectionIdentity&)>;

    /// The same for the place that `cache`, `host` and `port` name, for whoever keeps the host where it is. Asked
    /// at the configuration of every request, with `expects` called in place.
    static bool hasConnectionVerifiedOtherwise(const void* cache, const std::string& host, unsigned int port,
                                               ExpectsIdentityRef expects);
};

}  // namespace vyn::http
