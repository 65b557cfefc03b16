/*
 * Turns the many ways a caller can name the expected peer into one Identity and hands it, with the
 * certificate wrapped in a container, to BaseCertVerifier, which does the checking. Each
 * synchronous overload picks one of the small builder helpers and goes through verifyWith; the
 * asynchronous ones build the identity themselves and pass the listener on. The factory half gives
 * out verifiers: the installed one if there is one, otherwise a new one on a fresh platform
 * verifier. The installed verifier is process-wide state, so it affects only the
 * createCertVerifier calls made after it was set.
 */
#include "vyn/cert/CertVerifier.h"

#include "platform/logger/Log.h"
#include "version/banner/Version.h"
#include "vyn/cert/XmppCertVerifier.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

// Sets both mandatory identifiers and the list. Both setters also record that they were called, so
// an empty `sni` or `mandatory` is not the same as leaving it out: Identity::isValid() then
// returns false. Callers without an SNI name must use withMandatory or withList instead of passing
// "".
IdentityBuilder withSni(const std::string& sni, const std::string& mandatory, const std::vector<std::string>& ids) {
    IdentityBuilder builder;
    builder.setMandatoryReferenceIdentifierForSni(sni)
        .setMandatoryReferenceIdentifier(mandatory)
        .setReferenceIdentifiers(ids);
    // The setters return a reference to the builder, so returning the chained expression would
    // copy it; returning the local by name lets it be moved or built in place.
    return builder;
}

// Marks the mandatory identifier as set even when it is empty, which makes the identity invalid.
// With "a" and {"a", "b"} the identity is valid; with "" and the same list it is not.
IdentityBuilder withMandatory(const std::string& mandatory, const std::vector<std::string>& ids) {
    IdentityBuilder builder;
    builder.setMandatoryReferenceIdentifier(mandatory).setReferenceIdentifiers(ids);
    return builder;
}

// Leaves both mandatory flags unset, so validity depends on the list alone: at least one entry
// must be non-blank after trimming.
IdentityBuilder withList(const std::vector<std::string>& ids) {
    IdentityBuilder builder;
    builder.setReferenceIdentifiers(ids);
    return builder;
}

// Gives the same identity as withList with a one-element list; a blank `id` therefore makes it
// invalid.
IdentityBuilder withOne(const std::string& id) {
    IdentityBuilder builder;
    builder.setReferenceIdentifier(id);
    return builder;
}

// Takes the builder by value so that a temporary from the helpers above can be moved in, changed
// and moved out again. An empty `display` has no effect: Identity::getIdentifierToDisplay() then
// falls back to the reference identifier.
IdentityBuilder displayed(IdentityBuilder builder, const std::string& display) {
    builder.setIdentifierToDisplay(display);
    return builder;
}

/// The storage of the installed verifier. It is initialised at compile time, so a static initialiser anywhere may
/// read it, and never destroyed, so a thread still building a client while the process exits finds it intact.
union InstalledVerifier {
    // Being constexpr, this lets the constinit object below start as an empty pointer without any
    // code running at startup.
    constexpr InstalledVerifier() noexcept : verifier() {}
    // Deliberately leaves `verifier` alone; a union's destructor cannot be defaulted when its member's is not trivial.
    ~InstalledVerifier() {}  // NOLINT(modernize-use-equals-default)
    // A copy would be a second owner whose share is never released, since the destructor leaves
    // the member alone.
    InstalledVerifier(const InstalledVerifier&) = delete;
    InstalledVerifier& operator=(const InstalledVerifier&) = delete;

    // Empty means that no verifier is installed and the factory makes its own.
    std::shared_ptr<CertVerifier> verifier;
};
constinit InstalledVerifier gInstalledVerifier;
}  // namespace

// The class member is a reference into the union, bound at compile time. Writing through it
// changes the stored pointer itself, while the union keeps that pointer from being destroyed at
// exit.
constinit std::shared_ptr<CertVerifier>& CertVerifierFactory::certVerifier = gInstalledVerifier.verifier;

CertVerifier::CertVerifier(std::shared_ptr<PlatformCertVerifier> platformCertVerifier)
    : BaseCertVerifier(std::move(platformCertVerifier)) {}

CertVerifier::CertVerifier(std::shared_ptr<PlatformCertVerifier> platformCertVerifier,
                           std::shared_ptr<PlatformVerificationHandler> handler)
    : BaseCertVerifier(std::move(platformCertVerifier), std::move(handler)) {}

CertVerifier::~CertVerifier() = default;

// Common end of the synchronous overloads. `Certificate` is X509 or X509_STORE_CTX, and its type
// selects the matching buildCertContainer overload. The template can stay in this source file
// because its uses are here.
template <class Certificate>
CertResult CertVerifier::verifyWith(const Certificate* certificate, const IdentityBuilder& builder) {
    Identity identity = builder.build();
    // The qualified name reaches the base class directly. Unqualified, the lookup would stop at
    // the overloads of this class, which hide the base's functions of the same name.
    return BaseCertVerifier::verifyCertificate(certContainerFactory_->buildCertContainer(certificate), identity);
}

// The overloads differ only in which strings they take, so the argument order carries the meaning:
// SNI name, mandatory name, list, display text. Swapping two of the strings still compiles and
// checks a different identity.
CertResult CertVerifier::verifyCertificate(const X509_STORE_CTX* ctx, const std::string& sni,
                                           const std::string& mandatory, const Ids& references,
                                           const std::string& display) {
    return verifyWith(ctx, displayed(withSni(sni, mandatory, references), display));
}
CertResult CertVerifier::verifyCertificate(const X509_STORE_CTX* ctx, const std::string& sni,
                                           const std::string& mandatory, const Ids& references) {
    return verifyWith(ctx, withSni(sni, mandatory, references));
}
// One string before the list is the mandatory identifier and one after it is the display text;
// neither is taken as an SNI name.
CertResult CertVerifier::verifyCertificate(const X509_STORE_CTX* ctx, const std::string& mandatory,
                                           const Ids& references, const std::string& display) {
    return verifyWith(ctx, displayed(withMandatory(mandatory, references), display));
}
CertResult CertVerifier::verifyCertificate(const X509_STORE_CTX* ctx, const Ids& references,
                                           const std::string& display) {
    return verifyWith(ctx, displayed(withList(references), display));
}
CertResult CertVerifier::verifyCertificate(const X509_STORE_CTX* ctx, const std::string& mandatory,
                                           const Ids& references) {
    return verifyWith(ctx, withMandatory(mandatory, references));
}
CertResult CertVerifier::verifyCertificate(const X509_STORE_CTX* ctx, const Ids& references) {
    return verifyWith(ctx, withList(references));
}
// Two strings without a list mean reference and display text, not mandatory and reference. Only
// the first takes part in the identity to be matched.
CertResult CertVerifier::verifyCertificate(const X509_STORE_CTX* ctx, const std::string& reference,
                                           const std::string& display) {
    return verifyWith(ctx, displayed(withOne(reference), display));
}
CertResult CertVerifier::verifyCertificate(const X509_STORE_CTX* ctx, const std::string& reference) {
    return verifyWith(ctx, withOne(reference));
}
// From here on the same set of overloads for a bare certificate, which brings no chain with it.
// Keep each in step with its X509_STORE_CTX twin, as they must build equal identities from equal
// arguments.
CertResult CertVerifier::verifyCertificate(const X509* x, const std::string& sni, const std::string& mandatory,
                                           const Ids& references, const std::string& display) {
    return verifyWith(x, displayed(withSni(sni, mandatory, references), display));
}
CertResult CertVerifier::verifyCertificate(const X509* x, const std::string& sni, const std::string& mandatory,
                                           const Ids& references) {
    return verifyWith(x, withSni(sni, mandatory, references));
}
CertResult CertVerifier::verifyCertificate(const X509* x, const std::string& mandatory, const Ids& references,
                                           const std::string& display) {
    return verifyWith(x, displayed(withMandatory(mandatory, references), display));
}
CertResult CertVerifier::verifyCertificate(const X509* x, const Ids& references, const std::string& display) {
    return verifyWith(x, displayed(withList(references), display));
}
CertResult CertVerifier::verifyCertificate(const X509* x, const std::string& mandatory, const Ids& references) {
    return verifyWith(x, withMandatory(mandatory, references));
}
CertResult CertVerifier::verifyCertificate(const X509* x, const Ids& references) {
    return verifyWith(x, withList(references));
}
CertResult CertVerifier::verifyCertificate(const X509* x, const std::string& reference, const std::string& display) {
    return verifyWith(x, displayed(withOne(reference), display));
}
CertResult CertVerifier::verifyCertificate(const X509* x, const std::string& reference) {
    return verifyWith(x, withOne(reference));
}

// Builds the identity as the synchronous single-reference form does. The return value, `result`
// and `requestId` are those of the base class; the listener is moved on, so this function must not
// use it after the call.
bool CertVerifier::verifyCertificateAsync(const X509_STORE_CTX* ctx, const std::string& reference,
                                          const std::string& display,
                                          std::shared_ptr<CertificateVerificationListener> listener, CertResult& result,
                                          unsigned int& requestId) {
    Identity identity = displayed(withOne(reference), display).build();
    return BaseCertVerifier::verifyCertificateAsync(certContainerFactory_->buildCertContainer(ctx), identity,
                                                    std::move(listener), result, requestId);
}

bool CertVerifier::verifyCertificateAsync(const X509_STORE_CTX* ctx, const std::string& reference,
                                          std::shared_ptr<CertificateVerificationListener> listener, CertResult& result,
                                          unsigned int& requestId) {
    Identity identity = withOne(reference).build();
    return BaseCertVerifier::verifyCertificateAsync(certContainerFactory_->buildCertContainer(ctx), identity,
                                                    std::move(listener), result, requestId);
}

// `parser` is dereferenced unchecked and must not be null. The identifier goes to the log through
// log::pii, which any new log line here should keep to.
CertIdentifierStatus::Status CertVerifier::checkIdentifier(const std::shared_ptr<AltNameParser>& parser,
                                                           const std::string& referenceIdentifier) {
    VYN_LOG_DEBUG(kLogger) << "Verifying identity '" << log::pii(referenceIdentifier) << "'";
    return parser->verify(referenceIdentifier);
}

// With a verifier installed, all callers share that one object; without one, each call returns a
// new verifier that the caller owns.
std::shared_ptr<CertVerifier> CertVerifierFactory::createCertVerifier() {
    version::Version::printVersionOnce();
    if (certVerifier) {
        return certVerifier;
    }
    return std::make_shared<CertVerifier>(PlatformCertVerifier::createInstance());
}

// Does not look at the installed verifier, so setCertVerifier has no influence on XMPP clients.
std::shared_ptr<XmppCertVerifier> CertVerifierFactory::createXmppCertVerifier() {
    version::Version::printVersionOnce();
    return std::make_shared<XmppCertVerifier>(PlatformCertVerifier::createInstance());
}

// Passing null removes the installed verifier and brings back the default creation. Verifiers
// handed out earlier stay alive with their holders.
void CertVerifierFactory::setCertVerifier(std::shared_ptr<CertVerifier> verifier) {
    certVerifier = std::move(verifier);
}

}  // namespace vyn::cert
