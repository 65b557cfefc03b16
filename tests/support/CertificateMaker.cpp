/*
 * Builds X.509 certificates, CRLs, OCSP requests and responses, and PKCS#7 and PEM bundles in
 * memory with OpenSSL, from specs that can also ask for expired, revoked or wrongly signed
 * results. make() signs a certificate and records its digest, its issuer's digest, its serial and
 * a revoked flag in issued_. revoke() sets that flag, and crl() and ocspResponse() look it up, so
 * a revocation shows in what is generated after it. mutex_ guards issued_ and is held just for the
 * list work, not while keys are made or data is signed. Failed OpenSSL calls are mostly turned
 * into a std::runtime_error by check().
 */
#include "support/CertificateMaker.h"

#include <algorithm>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

namespace vyn::test {
namespace {

using BioPtr = CHandle<BIO, BIO_free_all>;
using BignumPtr = CHandle<BIGNUM, BN_free>;
using IntegerPtr = CHandle<ASN1_INTEGER, ASN1_INTEGER_free>;
using TimePtr = CHandle<ASN1_TIME, ASN1_TIME_free>;
using NamePtr = CHandle<X509_NAME, X509_NAME_free>;
using NamesPtr = CHandle<GENERAL_NAMES, GENERAL_NAMES_free>;
using ExtensionPtr = CHandle<X509_EXTENSION, X509_EXTENSION_free>;
using CrlPtr = CHandle<X509_CRL, X509_CRL_free>;
using Pkcs7Ptr = CHandle<PKCS7, PKCS7_free>;
using KeyPtr = CHandle<EVP_PKEY, EVP_PKEY_free>;
using X509Ptr = CHandle<X509, X509_free>;
using OcspRequestPtr = CHandle<OCSP_REQUEST, OCSP_REQUEST_free>;
using OcspResponsePtr = CHandle<OCSP_RESPONSE, OCSP_RESPONSE_free>;
using OcspBasicPtr = CHandle<OCSP_BASICRESP, OCSP_BASICRESP_free>;
using OcspIdPtr = CHandle<OCSP_CERTID, OCSP_CERTID_free>;

// Empties the calling thread's OpenSSL error queue into the message, so that the exception tells
// the cause and no stale entry is left to be blamed on a later call.
[[noreturn]] void fail(const std::string& what) {
    std::string reason;
    // ERR_get_error() removes the oldest entry and returns 0 once the queue is empty, which ends
    // the loop.
    while (unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        reason += std::string(" ") + text;
    }
    throw std::runtime_error("CertificateMaker: " + what + reason);
}

// Callers chain several steps with && in the first argument, so a step that fails keeps the next
// ones from running on its null result.
void check(bool ok, const std::string& what) {
    if (!ok) {
        fail(what);
    }
}

// A kind that no case handles leaves the key null and ends in the same exception as a failed
// generation.
KeyPtr generateKey(KeyKind kind) {
    EVP_PKEY* key = nullptr;
    switch (kind) {
        case KeyKind::EcP256:
            key = EVP_EC_gen("P-256");
            break;
        case KeyKind::EcP384:
            key = EVP_EC_gen("P-384");
            break;
        case KeyKind::Rsa1024:
            key = EVP_RSA_gen(1024);
            break;
        case KeyKind::Rsa2048:
            key = EVP_RSA_gen(2048);
            break;
        case KeyKind::Rsa3072:
            key = EVP_RSA_gen(3072);
            break;
    }
    check(key != nullptr, "key generation failed");
    return KeyPtr(key);
}

// Takes one more reference for the caller to own. Wrapping the bare pointer in a second KeyPtr
// without it would free the key twice.
EVP_PKEY* shareKey(EVP_PKEY* key) {
    EVP_PKEY_up_ref(key);
    return key;
}

/// A key of the same kind as `like`, for signatures that must not verify.
KeyPtr unrelatedKey(EVP_PKEY* like) {
    // Keeps the algorithm and size class, so that a forged signature looks right in form and fails
    // only when it is verified: a 2048-bit RSA key gets another 2048-bit one, anything larger a
    // 3072-bit one.
    if (EVP_PKEY_base_id(like) == EVP_PKEY_RSA) {
        const int bits = EVP_PKEY_bits(like);
        return generateKey(bits <= 1024 ? KeyKind::Rsa1024 : bits <= 2048 ? KeyKind::Rsa2048 : KeyKind::Rsa3072);
    }
    return generateKey(EVP_PKEY_bits(like) > 256 ? KeyKind::EcP384 : KeyKind::EcP256);
}

// The result belongs to OpenSSL's own table and must not be freed.
const EVP_MD* digestNamed(const std::string& name) {
    const EVP_MD* md = EVP_get_digestbyname(name.c_str());
    check(md != nullptr, "unknown digest " + name);
    return md;
}

// The SHA-256 of the whole encoded certificate, signature included, as 32 raw bytes rather than
// hex. issued_ uses it as the identity of a certificate, so copies of one Certificate match and
// two certificates with the same subject do not.
std::string certificateDigest(const X509* certificate) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    check(X509_digest(certificate, EVP_sha256(), md, &length) == 1, "certificate digest failed");
    return std::string(reinterpret_cast<const char*>(md), length);
}

// At most 63 random bits keep the serial non-negative and its encoding within 8 bytes, with no
// leading zero byte needed for the sign.
IntegerPtr randomSerial() {
    BignumPtr bn(BN_new());
    check(bn && BN_rand(bn.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial generation failed");
    IntegerPtr serial(BN_to_ASN1_INTEGER(bn.get(), nullptr));
    check(serial != nullptr, "serial conversion failed");
    return serial;
}

// Uppercase hex with an even number of digits: 10 gives "0A", 4096 gives "1000". make(),
// Certificate::serial() and the OCSP look-up all take this route, so serials can be compared as
// plain text, and crl() can parse them back.
std::string serialHex(const ASN1_INTEGER* serial) {
    BignumPtr bn(ASN1_INTEGER_to_BN(serial, nullptr));
    check(bn != nullptr, "serial conversion failed");
    char* hex = BN_bn2hex(bn.get());
    std::string text(hex);
    // OpenSSL allocated the text, so its own free function has to release it, after the copy
    // above.
    OPENSSL_free(hex);
    return text;
}

// The -1 appends the entry and the 0 puts it in a set of its own, so several common names stay
// separate and in the order in which they were added.
void addNameEntry(X509_NAME* name, int nid, const std::string& value) {
    check(X509_NAME_add_entry_by_NID(name, nid, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.data()),
                                     static_cast<int>(value.size()), -1, 0) == 1,
          "subject entry failed");
}

// Empty organization and common name are skipped, so a spec without names yields an empty subject.
NamePtr subjectName(const CertSpec& spec) {
    NamePtr name(X509_NAME_new());
    check(name != nullptr, "subject allocation failed");
    if (!spec.organization.empty()) {
        addNameEntry(name.get(), NID_organizationName, spec.organization);
    }
    if (!spec.commonName.empty()) {
        addNameEntry(name.get(), NID_commonName, spec.commonName);
    }
    for (const auto& more : spec.moreCommonNames) {
        addNameEntry(name.get(), NID_commonName, more);
    }
    return name;
}

/// An IA5String name taken byte for byte, so that embedded NULs survive.
void addStringName(GENERAL_NAMES* names, int type, const std::string& value) {
    ASN1_IA5STRING* text = ASN1_IA5STRING_new();
    check(text && ASN1_STRING_set(text, value.data(), static_cast<int>(value.size())) == 1, "name allocation failed");
    GENERAL_NAME* name = GENERAL_NAME_new();
    check(name != nullptr, "name allocation failed");
    // Ownership moves step by step: the name takes the string here, and the list takes the name
    // below. NamesPtr in addSubjectAltName() then frees the whole tree.
    GENERAL_NAME_set0_value(name, type, text);
    sk_GENERAL_NAME_push(names, name);
}

void addIpName(GENERAL_NAMES* names, const std::string& address) {
    ASN1_OCTET_STRING* octets = a2i_IPADDRESS(address.c_str());
    check(octets != nullptr, "not an IP address: " + address);
    GENERAL_NAME* name = GENERAL_NAME_new();
    check(name != nullptr, "name allocation failed");
    GENERAL_NAME_set0_value(name, GEN_IPADD, octets);
    sk_GENERAL_NAME_push(names, name);
}

ASN1_TYPE* otherNameValue(const OtherName& other) {
    ASN1_TYPE* value = ASN1_TYPE_new();
    check(value != nullptr, "otherName allocation failed");
    if (other.type == V_ASN1_BOOLEAN) {
        // For a boolean, ASN1_TYPE_set() looks only at whether the pointer is null; `value` is
        // passed merely as a pointer that is not. "0" and "" give false, any other text, even
        // "false", gives true.
        ASN1_TYPE_set(value, V_ASN1_BOOLEAN, other.value == "0" || other.value.empty() ? nullptr : value);
    } else if (other.type == V_ASN1_INTEGER) {
        ASN1_INTEGER* number = ASN1_INTEGER_new();
        check(number && ASN1_INTEGER_set(number, std::stol(other.value)) == 1, "otherName integer failed");
        ASN1_TYPE_set(value, V_ASN1_INTEGER, number);
    } else {
        // Any remaining type is taken as an ASN.1 string type, and the bytes go in with their
        // length, so embedded NULs are kept.
        ASN1_STRING* text = ASN1_STRING_type_new(other.type);
        check(text && ASN1_STRING_set(text, other.value.data(), static_cast<int>(other.value.size())) == 1,
              "otherName string failed");
        ASN1_TYPE_set(value, other.type, text);
    }
    return value;
}

void addOtherName(GENERAL_NAMES* names, const OtherName& other) {
    // The 1 accepts dotted numbers only, so a symbolic name such as "commonName" is refused.
    ASN1_OBJECT* oid = OBJ_txt2obj(other.oid.c_str(), 1);
    check(oid != nullptr, "bad otherName OID " + other.oid);
    GENERAL_NAME* name = GENERAL_NAME_new();
    // On success the name owns both the OID and the value, so neither is freed here.
    check(name && GENERAL_NAME_set0_othername(name, oid, otherNameValue(other)) == 1, "otherName failed");
    sk_GENERAL_NAME_push(names, name);
}

void addSubjectAltName(X509* certificate, const CertSpec& spec) {
    NamesPtr names(sk_GENERAL_NAME_new_null());
    check(names != nullptr, "name list allocation failed");
    for (const auto& dns : spec.dnsNames) {
        addStringName(names.get(), GEN_DNS, dns);
    }
    for (const auto& ip : spec.ipAddresses) {
        addIpName(names.get(), ip);
    }
    for (const auto& email : spec.emails) {
        addStringName(names.get(), GEN_EMAIL, email);
    }
    for (const auto& uri : spec.uris) {
        addStringName(names.get(), GEN_URI, uri);
    }
    for (const auto& srv : spec.srvNames) {
        // SRV names are IA5String and XMPP addresses UTF8String, as the standards for these two
        // otherName forms define them.
        addOtherName(names.get(), {"1.3.6.1.5.5.7.8.7", srv, V_ASN1_IA5STRING});
    }
    for (const auto& xmpp : spec.xmppAddrs) {
        addOtherName(names.get(), {"1.3.6.1.5.5.7.8.5", xmpp, V_ASN1_UTF8STRING});
    }
    for (const auto& other : spec.otherNames) {
        addOtherName(names.get(), other);
    }
    // Without names the extension is left out altogether instead of being written as an empty
    // list.
    if (sk_GENERAL_NAME_num(names.get()) > 0) {
        // Encodes the list into the certificate, marked not critical by the 0. The list itself
        // stays with NamesPtr.
        check(X509_add1_ext_i2d(certificate, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) == 1,
              "subjectAltName failed");
    }
}

// `value` is in OpenSSL's configuration syntax, such as "critical,CA:TRUE", and one that OpenSSL
// cannot parse throws. X509_add_ext() stores a copy, so the extension made here is freed on
// return.
void addExtension(X509* certificate, X509V3_CTX* context, const std::string& name, const std::string& value) {
    ExtensionPtr extension(X509V3_EXT_nconf(nullptr, context, name.c_str(), value.c_str()));
    check(extension != nullptr, "extension " + name + " = " + value);
    check(X509_add_ext(certificate, extension.get(), -1) == 1, "adding extension " + name);
}

// Needs the certificate's public key to be set already, because the subject key identifier is a
// hash of it. For a self-signed certificate `issuer` and `certificate` are the same object.
void addExtensions(X509* certificate, X509* issuer, const CertSpec& spec) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    if (spec.basicConstraints) {
        std::string value = spec.isCa ? "critical,CA:TRUE" : "CA:FALSE";
        // A negative path length means no limit. With 0 the value becomes
        // "critical,CA:TRUE,pathlen:0".
        if (spec.isCa && spec.pathLength >= 0) {
            value += ",pathlen:" + std::to_string(spec.pathLength);
        }
        addExtension(certificate, &context, "basicConstraints", value);
    }
    if (!spec.keyUsage.empty()) {
        addExtension(certificate, &context, "keyUsage", spec.keyUsage);
    }
    if (!spec.extendedKeyUsage.empty()) {
        addExtension(certificate, &context, "extendedKeyUsage", spec.extendedKeyUsage);
    }
    addExtension(certificate, &context, "subjectKeyIdentifier", "hash");
    // "always" makes the extension fail if the issuer has no subject key identifier. Issuers from
    // make() have one, since the line above adds it unconditionally; a self-signed certificate
    // goes without the authority identifier.
    if (issuer != certificate) {
        addExtension(certificate, &context, "authorityKeyIdentifier", "keyid:always");
    }
    addSubjectAltName(certificate, spec);
    if (!spec.crlUrl.empty()) {
        addExtension(certificate, &context, "crlDistributionPoints", "URI:" + spec.crlUrl);
    }
    // Both kinds of URL share one extension, so they are joined first: for URLs A and B the value
    // is "OCSP;URI:A,caIssuers;URI:B".
    std::string access;
    if (!spec.ocspUrl.empty()) {
        access = "OCSP;URI:" + spec.ocspUrl;
    }
    if (!spec.caIssuersUrl.empty()) {
        access += (access.empty() ? "" : ",") + std::string("caIssuers;URI:") + spec.caIssuersUrl;
    }
    if (!access.empty()) {
        addExtension(certificate, &context, "authorityInfoAccess", access);
    }
    // Appended last and without a look for duplicates: naming an extension that was already added
    // above gives a certificate that carries it twice.
    for (const auto& [name, value] : spec.extensions) {
        addExtension(certificate, &context, name, value);
    }
}

// Encodes in two passes: the first, without a buffer, returns the length, and the second writes.
// The encoder moves `out` past what it wrote, which is why it gets a pointer of its own.
template <class T, int (*Encode)(const T*, unsigned char**)>
std::vector<unsigned char> encodeDer(T* object) {
    const int length = Encode(object, nullptr);
    check(length > 0, "DER encoding failed");
    std::vector<unsigned char> der(static_cast<size_t>(length));
    unsigned char* out = der.data();
    check(Encode(object, &out) == length, "DER encoding failed");
    return der;
}

// The data pointer refers to the BIO's own buffer, so the text is copied out while the BIO still
// lives.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(length));
}

}  // namespace

// Takes over the caller's references without adding any, as make() relies on when it releases its
// handles into a new Certificate.
Certificate::Certificate(X509* certificate, EVP_PKEY* key) : certificate_(certificate), key_(key) {}

// Copies share the same X509 and key objects by reference count, so a change made through one copy
// would show in the others.
Certificate::Certificate(const Certificate& other) {
    *this = other;
}

Certificate& Certificate::operator=(const Certificate& other) {
    if (this != &other) {
        // The new references are taken before the old ones are dropped, so an object that both
        // sides share cannot reach a count of zero in between. Empty handles are skipped and copy
        // as empty.
        if (other.certificate_) {
            X509_up_ref(other.certificate_.get());
        }
        if (other.key_) {
            EVP_PKEY_up_ref(other.key_.get());
        }
        certificate_.reset(other.certificate_.get());
        key_.reset(other.key_.get());
    }
    return *this;
}

std::string Certificate::pem() const {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), certificate_.get()) == 1, "PEM writing failed");
    return bioText(bio.get());
}

std::vector<unsigned char> Certificate::der() const {
    return encodeDer<X509, i2d_X509>(certificate_.get());
}

std::string Certificate::keyPem() const {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase are given, so the key is written unencrypted.
    check(bio && PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "key PEM writing failed");
    return bioText(bio.get());
}

std::string Certificate::serial() const {
    return serialHex(X509_get0_serialNumber(certificate_.get()));
}

CertSpec CertSpec::root(std::string commonName) {
    CertSpec spec;
    spec.commonName = std::move(commonName);
    spec.isCa = true;
    spec.keyUsage = "critical,keyCertSign,cRLSign";
    return spec;
}

// The spec keeps a pointer to the issuer, not a copy, so the issuer must live until make() has
// used the spec. The same holds for server().
CertSpec CertSpec::intermediate(std::string commonName, const Certificate& issuer) {
    CertSpec spec = root(std::move(commonName));
    spec.issuer = &issuer;
    return spec;
}

CertSpec CertSpec::server(std::string name, const Certificate& issuer) {
    CertSpec spec;
    // Copies the name before the next line moves it away; the order matters.
    spec.commonName = name;
    spec.dnsNames = {std::move(name)};
    spec.issuer = &issuer;
    spec.keyUsage = "critical,digitalSignature,keyEncipherment";
    spec.extendedKeyUsage = "serverAuth";
    return spec;
}

// Validity limits are offsets from the time of make(). For one hour ago, notAfter is -3600 s and
// notBefore -90000 s: a 24-hour validity that ended an hour earlier.
CertSpec& CertSpec::expiredAgo(std::chrono::seconds ago) {
    notAfter = -ago;
    notBefore = -ago - std::chrono::hours(24);
    return *this;
}

// Gives 30 days of validity from the start: with one hour, from 3600 s to 2595600 s after make().
// A negative offset starts it in the past.
CertSpec& CertSpec::validFrom(std::chrono::seconds in) {
    notBefore = in;
    notAfter = in + std::chrono::hours(24 * 30);
    return *this;
}

CertificateMaker::CertificateMaker() = default;
CertificateMaker::~CertificateMaker() = default;

// Without an issuer in the spec the certificate is its own issuer and is signed with its own key.
// With keyOf it shares another certificate's key instead of getting a new one.
Certificate CertificateMaker::make(const CertSpec& spec) {
    check(spec.issuer == nullptr || (*spec.issuer && spec.issuer->key()), "the issuer has no certificate or key");
    check(spec.keyOf == nullptr || spec.keyOf->key() != nullptr, "keyOf names a certificate without a key");
    KeyPtr key = spec.keyOf ? KeyPtr(shareKey(spec.keyOf->key())) : generateKey(spec.key);
    X509Ptr certificate(X509_new());
    check(certificate != nullptr, "certificate allocation failed");
    X509* x = certificate.get();
    X509* issuer = spec.issuer ? spec.issuer->x509() : x;

    IntegerPtr serial = randomSerial();
    check(X509_set_version(x, X509_VERSION_3) == 1 && X509_set_serialNumber(x, serial.get()) == 1, "serial failed");
    check(X509_gmtime_adj(X509_getm_notBefore(x), static_cast<long>(spec.notBefore.count())) != nullptr &&
              X509_gmtime_adj(X509_getm_notAfter(x), static_cast<long>(spec.notAfter.count())) != nullptr,
          "validity failed");
    NamePtr subject = subjectName(spec);
    check(X509_set_subject_name(x, subject.get()) == 1, "subject failed");
    // A self-signed certificate reads its own subject here, so the subject has to be set first;
    // otherwise the issuer name would be empty.
    check(X509_set_issuer_name(x, X509_get_subject_name(issuer)) == 1, "issuer name failed");
    check(X509_set_pubkey(x, key.get()) == 1, "public key failed");
    addExtensions(x, issuer, spec);

    EVP_PKEY* signer = spec.issuer ? spec.issuer->key() : key.get();
    KeyPtr forger;
    // Only the signing key changes: the issuer name and key identifier still point to the real
    // issuer. `forger` is declared outside the block so that the key lives until the signing.
    if (spec.badSignature) {
        forger = unrelatedKey(signer);
        signer = forger.get();
    }
    // X509_sign() returns the signature's length, hence the > 0. Nothing in the certificate may
    // change after this, or the signature no longer fits.
    check(X509_sign(x, signer, digestNamed(spec.digest)) > 0, "signing failed");

    std::lock_guard lock(mutex_);
    // Recorded after signing, because the digest covers the signature too. A self-signed
    // certificate gets the same value for both digests.
    issued_.push_back({certificateDigest(x), certificateDigest(issuer), serialHex(serial.get()), spec.revoked});
    return Certificate(certificate.release(), key.release());
}

// Finds the record by digest, so any copy of the certificate will do. CRLs and OCSP responses that
// were already generated stay as they were.
void CertificateMaker::revoke(const Certificate& certificate) {
    const std::string digest = certificateDigest(certificate.x509());
    std::lock_guard lock(mutex_);
    auto found = std::find_if(issued_.begin(), issued_.end(), [&](const Issued& i) { return i.digest == digest; });
    if (found == issued_.end()) {
        throw std::runtime_error("CertificateMaker: revoke() of a certificate this maker did not make");
    }
    found->revoked = true;
}

std::vector<unsigned char> CertificateMaker::crl(const Certificate& issuer, const CrlSpec& spec) {
    check(issuer && issuer.key(), "the CRL issuer has no certificate or key");
    CrlPtr crl(X509_CRL_new());
    check(crl != nullptr, "CRL allocation failed");
    // The encoded version 1 means a version 2 CRL, the one that may carry extensions.
    check(X509_CRL_set_version(crl.get(), 1) == 1 &&
              X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(issuer.x509())) == 1,
          "CRL issuer failed");
    // With a null first argument X509_gmtime_adj() allocates a new time, the present plus the
    // offset. The setters below copy it, so the handles still free their own.
    TimePtr thisUpdate(X509_gmtime_adj(nullptr, static_cast<long>(spec.thisUpdate.count())));
    TimePtr nextUpdate(X509_gmtime_adj(nullptr, static_cast<long>(spec.nextUpdate.count())));
    check(thisUpdate && nextUpdate && X509_CRL_set1_lastUpdate(crl.get(), thisUpdate.get()) == 1 &&
              X509_CRL_set1_nextUpdate(crl.get(), nextUpdate.get()) == 1,
          "CRL validity failed");

    std::vector<std::string> serials;
    const std::string issuerDigest = certificateDigest(issuer.x509());
    {
        std::lock_guard lock(mutex_);
        for (const auto& issued : issued_) {
            // Matches the issuer by the digest of its certificate, not by name or key: a second
            // issuer certificate with the same name and key has a list of its own.
            if (issued.revoked && issued.issuerDigest == issuerDigest) {
                serials.push_back(issued.serial);
            }
        }
    }
    // Added without asking who issued them or whether they are listed already, so a certificate
    // that is both revoked and named here appears twice.
    for (const Certificate* also : spec.alsoRevoked) {
        serials.push_back(also->serial());
    }
    // Every entry is dated one minute before the CRL is made, whenever revoke() was called, so the
    // date does not lie in the future.
    TimePtr revokedAt(X509_gmtime_adj(nullptr, -60));
    for (const auto& hex : serials) {
        BIGNUM* raw = nullptr;
        // BN_hex2bn() allocates the number because `raw` is null, and returns the count of digits
        // read, 0 on failure.
        check(BN_hex2bn(&raw, hex.c_str()) > 0, "serial parsing failed");
        BignumPtr bn(raw);
        IntegerPtr serial(BN_to_ASN1_INTEGER(bn.get(), nullptr));
        X509_REVOKED* entry = X509_REVOKED_new();
        check(serial && entry && X509_REVOKED_set_serialNumber(entry, serial.get()) == 1 &&
                  X509_REVOKED_set_revocationDate(entry, revokedAt.get()) == 1,
              "revoked entry failed");
        // The CRL owns the entry from here on, so it is not freed in this loop.
        check(X509_CRL_add0_revoked(crl.get(), entry) == 1, "revoked entry failed");
    }

    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer.x509(), nullptr, nullptr, crl.get(), 0);
    ExtensionPtr authorityKey(X509V3_EXT_nconf(nullptr, &context, "authorityKeyIdentifier", "keyid:always"));
    IntegerPtr number(ASN1_INTEGER_new());
    check(authorityKey && X509_CRL_add_ext(crl.get(), authorityKey.get(), -1) == 1 && number &&
              ASN1_INTEGER_set(number.get(), 1) == 1 &&
              X509_CRL_add1_ext_i2d(crl.get(), NID_crl_number, number.get(), 0, 0) == 1,
          "CRL extensions failed");
    // Sorts the entries by serial. It has to come before the signing, since the order is part of
    // the signed bytes.
    X509_CRL_sort(crl.get());

    EVP_PKEY* signer = issuer.key();
    KeyPtr forger;
    if (spec.forged) {
        forger = unrelatedKey(signer);
        signer = forger.get();
    }
    check(X509_CRL_sign(crl.get(), signer, digestNamed(spec.digest)) > 0, "CRL signing failed");
    return encodeDer<X509_CRL, i2d_X509_CRL>(crl.get());
}

// Returns a copy, so the caller can read it after the lock is gone; a revoke() that comes later
// does not change it. An unknown serial gives an empty result.
std::optional<CertificateMaker::Issued> CertificateMaker::findIssued(const std::string& issuerDigest,
                                                                     const std::string& serial) {
    std::lock_guard lock(mutex_);
    for (const auto& issued : issued_) {
        if (issued.issuerDigest == issuerDigest && issued.serial == serial) {
            return issued;
        }
    }
    return std::nullopt;
}

std::vector<unsigned char> CertificateMaker::ocspResponse(const Certificate& issuer,
                                                          const std::vector<unsigned char>& request,
                                                          const OcspSpec& spec) {
    check(issuer && issuer.key(), "the OCSP issuer has no certificate or key");
    const unsigned char* in = request.data();
    OcspRequestPtr parsed(d2i_OCSP_REQUEST(nullptr, &in, static_cast<long>(request.size())));
    // Error responses carry a status alone, with no certificate status and no signature. A request
    // that does not parse is answered as malformed, whatever status the spec asks for.
    if (!parsed || spec.responseStatus != OCSP_RESPONSE_STATUS_SUCCESSFUL) {
        // Drops what the failed parse left in the error queue, so that a later fail() does not
        // report it as its own cause.
        ERR_clear_error();
        const int status = parsed ? spec.responseStatus : OCSP_RESPONSE_STATUS_MALFORMEDREQUEST;
        OcspResponsePtr error(OCSP_response_create(status, nullptr));
        check(error != nullptr, "OCSP error response failed");
        return encodeDer<OCSP_RESPONSE, i2d_OCSP_RESPONSE>(error.get());
    }

    OcspBasicPtr basic(OCSP_BASICRESP_new());
    TimePtr thisUpdate(X509_gmtime_adj(nullptr, static_cast<long>(spec.thisUpdate.count())));
    // A zero offset leaves nextUpdate out of the response. Null is therefore a valid value here,
    // and the check below does not test it.
    TimePtr nextUpdate(
        spec.nextUpdate.count() != 0 ? X509_gmtime_adj(nullptr, static_cast<long>(spec.nextUpdate.count())) : nullptr);
    TimePtr revokedAt(X509_gmtime_adj(nullptr, -60));
    check(basic && thisUpdate && revokedAt, "OCSP response allocation failed");
    const std::string issuerDigest = certificateDigest(issuer.x509());
    for (int i = 0; i < OCSP_request_onereq_count(parsed.get()); ++i) {
        OCSP_CERTID* id = OCSP_onereq_get0_id(OCSP_request_onereq_get0(parsed.get(), i));
        ASN1_OBJECT* hashAlgorithm = nullptr;
        ASN1_INTEGER* serial = nullptr;
        // These pointers refer to the inside of `id`, which belongs to the parsed request, so they
        // are not freed.
        OCSP_id_get0_info(nullptr, &hashAlgorithm, nullptr, &serial, id);
        const EVP_MD* md = EVP_get_digestbyobj(hashAlgorithm);
        // The request names its issuer by hashes of name and key, which can be compared only under
        // the same algorithm. So the issuer's identifier is computed anew with the request's own;
        // an algorithm that OpenSSL does not know leaves it null and the status Unknown.
        OcspIdPtr issuerId(md ? OCSP_cert_id_new(md, X509_get_subject_name(issuer.x509()),
                                                 X509_get0_pubkey_bitstr(issuer.x509()), serial)
                              : nullptr);
        OcspStatus status = OcspStatus::Unknown;
        // Compares the issuer part only. The serial is looked up separately, and one that was
        // never recorded for this issuer also stays Unknown.
        if (issuerId && OCSP_id_issuer_cmp(issuerId.get(), id) == 0) {
            if (auto issued = findIssued(issuerDigest, serialHex(serial))) {
                status = issued->revoked ? OcspStatus::Revoked : OcspStatus::Good;
            }
        }
        // A status set in the spec overrides the look-up for each certificate in the request, even
        // one from another issuer.
        status = spec.status.value_or(status);
        const int code = status == OcspStatus::Good      ? V_OCSP_CERTSTATUS_GOOD
                         : status == OcspStatus::Revoked ? V_OCSP_CERTSTATUS_REVOKED
                                                         : V_OCSP_CERTSTATUS_UNKNOWN;
        // Only a revoked status has a reason and a time; -1 and null stand for none. The response
        // copies `id`, so the request keeps its own.
        check(OCSP_basic_add1_status(basic.get(), id, code,
                                     status == OcspStatus::Revoked ? OCSP_REVOKED_STATUS_KEYCOMPROMISE : -1,
                                     status == OcspStatus::Revoked ? revokedAt.get() : nullptr, thisUpdate.get(),
                                     nextUpdate.get()) != nullptr,
              "OCSP status failed");
    }
    // The nonce is echoed only if the request had one, as there is nothing to copy otherwise.
    if (spec.echoNonce && OCSP_REQUEST_get_ext_by_NID(parsed.get(), NID_id_pkix_OCSP_Nonce, -1) >= 0) {
        check(OCSP_copy_nonce(basic.get(), parsed.get()) == 1, "OCSP nonce failed");
    }

    // A responder in the spec signs in place of the issuer. The signing below also puts the
    // signer's certificate into the response.
    X509* signerCertificate = spec.responder ? spec.responder->x509() : issuer.x509();
    EVP_PKEY* signerKey = spec.responder ? spec.responder->key() : issuer.key();
    X509Ptr impostor;
    KeyPtr impostorKey;
    if (spec.forged) {
        impostorKey = unrelatedKey(signerKey);
        // OCSP_basic_sign() refuses a key that does not match the certificate, so a forgery needs
        // a certificate to go with it: a copy with the signer's name but the unrelated public key,
        // signed by that key. The response then agrees with its enclosed certificate, which the
        // real issuer never signed.
        impostor.reset(X509_dup(signerCertificate));
        check(impostor && X509_set_pubkey(impostor.get(), impostorKey.get()) == 1 &&
                  X509_sign(impostor.get(), impostorKey.get(), digestNamed(spec.digest)) > 0,
              "OCSP impostor failed");
        signerCertificate = impostor.get();
        signerKey = impostorKey.get();
    }
    check(OCSP_basic_sign(basic.get(), signerCertificate, signerKey, digestNamed(spec.digest), nullptr, 0) == 1,
          "OCSP signing failed");
    OcspResponsePtr response(OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic.get()));
    check(response != nullptr, "OCSP response failed");
    return encodeDer<OCSP_RESPONSE, i2d_OCSP_RESPONSE>(response.get());
}

std::vector<unsigned char> CertificateMaker::ocspRequest(const Certificate& certificate, const Certificate& issuer,
                                                         bool nonce) {
    OcspRequestPtr request(OCSP_REQUEST_new());
    // The identifier uses SHA-1 hashes; ocspResponse() reads the algorithm from the request and
    // follows it.
    OCSP_CERTID* id = OCSP_cert_to_id(EVP_sha1(), certificate.x509(), issuer.x509());
    check(request && id, "OCSP request allocation failed");
    if (OCSP_request_add0_id(request.get(), id) == nullptr) {
        // The request takes the identifier only when adding it succeeds, so on failure it is freed
        // by hand.
        OCSP_CERTID_free(id);
        fail("OCSP request failed");
    }
    if (nonce) {
        // With no value and a length of -1 OpenSSL fills in a random nonce of its default length.
        check(OCSP_request_add1_nonce(request.get(), nullptr, -1) == 1, "OCSP nonce failed");
    }
    return encodeDer<OCSP_REQUEST, i2d_OCSP_REQUEST>(request.get());
}

// A signed-data structure without signers or content, used purely as a container for certificates.
// An empty list is accepted.
std::vector<unsigned char> CertificateMaker::pkcs7(const std::vector<Certificate>& certificates) {
    Pkcs7Ptr bundle(PKCS7_new());
    check(bundle && PKCS7_set_type(bundle.get(), NID_pkcs7_signed) == 1 &&
              PKCS7_content_new(bundle.get(), NID_pkcs7_data) == 1,
          "PKCS#7 allocation failed");
    for (const auto& certificate : certificates) {
        check(PKCS7_add_certificate(bundle.get(), certificate.x509()) == 1, "PKCS#7 certificate failed");
    }
    return encodeDer<PKCS7, i2d_PKCS7>(bundle.get());
}

// Keeps the order of the list, so a chain has to be passed in the order in which it is to be read.
// An empty list gives an empty string.
std::string CertificateMaker::pemBundle(const std::vector<Certificate>& certificates) {
    std::string text;
    for (const auto& certificate : certificates) {
        text += certificate.pem();
    }
    return text;
}

}  // namespace vyn::test
