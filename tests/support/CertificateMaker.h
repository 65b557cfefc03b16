#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/x509.h>

#include "framework/util/CHandle.h"

namespace vyn::test {

/// A generated certificate with its private key. Copies share the same OpenSSL objects by reference.
class Certificate {
public:
    Certificate() = default;
    Certificate(X509* certificate, EVP_PKEY* key);  // takes ownership of both
    Certificate(const Certificate& other);
    Certificate& operator=(const Certificate& other);
    Certificate(Certificate&&) noexcept = default;
    Certificate& operator=(Certificate&&) noexcept = default;
    ~Certificate() = default;

    X509* x509() const { return certificate_.get(); }
    EVP_PKEY* key() const { return key_.get(); }
    explicit operator bool() const { return certificate_ != nullptr; }

    std::string pem() const;
    std::vector<unsigned char> der() const;
    std::string keyPem() const;
    /// The serial number as OpenSSL prints it in hexadecimal.
    std::string serial() const;

private:
    CHandle<X509, X509_free> certificate_;
    CHandle<EVP_PKEY, EVP_PKEY_free> key_;
};

/// An otherName entry of the subjectAltName extension. `type` is the ASN.1 type of the value (V_ASN1_UTF8STRING,
/// V_ASN1_IA5STRING, ...); V_ASN1_INTEGER and V_ASN1_BOOLEAN read `value` as a number.
struct OtherName {
    std::string oid{};
    std::string value{};
    int type = V_ASN1_UTF8STRING;
};

enum class KeyKind { EcP256, EcP384, Rsa1024, Rsa2048, Rsa3072 };

/// What a certificate should be. Every field has a default that gives a sound certificate, so a description names
/// only what is unusual about it:
///
///     auto root = maker.make(CertSpec::root("Test Root"));
///     auto leaf = maker.make(CertSpec::server("host.alpha.test", root).expiredAgo(24h));
///     auto odd  = maker.make({.commonName = "x", .dnsNames = {"*.alpha.test"}, .issuer = &root});
///
/// Names are raw bytes: a std::string with an embedded NUL writes that NUL into the certificate.
struct CertSpec {
    std::string commonName{};
    std::vector<std::string> moreCommonNames{};  // further commonName entries after the first
    std::string organization{};

    std::vector<std::string> dnsNames{};
    std::vector<std::string> ipAddresses{};  // "192.0.2.1", "::1"
    std::vector<std::string> srvNames{};     // otherName SRVName (IA5String), e.g. "_xmpp-server.alpha.test"
    std::vector<std::string> xmppAddrs{};    // otherName xmppAddr (UTF8String)
    std::vector<OtherName> otherNames{};
    std::vector<std::string> emails{};
    std::vector<std::string> uris{};

    /// The signer; null makes the certificate self-signed.
    const Certificate* issuer = nullptr;
    bool isCa = false;
    int pathLength = -1;             // -1: no path length constraint
    bool basicConstraints = true;    // false: no basicConstraints extension at all
    std::string keyUsage{};          // OpenSSL's text form, e.g. "critical,digitalSignature,keyEncipherment"
    std::string extendedKeyUsage{};  // e.g. "serverAuth,clientAuth"

    /// Validity relative to now.
    std::chrono::seconds notBefore = std::chrono::hours(-1);
    std::chrono::seconds notAfter = std::chrono::hours(24 * 30);

    /// Revocation and issuer locations written into the certificate.
    std::string crlUrl{};        // crlDistributionPoints
    std::string ocspUrl{};       // authorityInfoAccess OCSP
    std::string caIssuersUrl{};  // authorityInfoAccess caIssuers

    /// Listed as revoked in every CRL its issuer makes afterwards.
    bool revoked = false;

    KeyKind key = KeyKind::EcP256;
    /// Takes this certificate's key pair instead of a new one: re-issued and cross-signed certificates, cycles.
    const Certificate* keyOf = nullptr;
    std::string digest = "SHA256";  // "SHA1", "MD5" (RSA keys only), ...
    /// Signed with an unrelated key while naming the issuer: the signature does not verify.
    bool badSignature = false;

    /// Further extensions in OpenSSL's configuration form, e.g. {"nameConstraints", "critical,permitted;DNS:.test"}
    /// or, for an extension OpenSSL does not know, {"1.3.6.1.4.1.99999.1", "critical,DER:05:00"}.
    std::vector<std::pair<std::string, std::string>> extensions{};

    static CertSpec root(std::string commonName);
    static CertSpec intermediate(std::string commonName, const Certificate& issuer);
    /// A TLS server certificate: the name as commonName and dNSName, digitalSignature, serverAuth.
    static CertSpec server(std::string name, const Certificate& issuer);

    /// Expired `ago` before now, valid for a day before that.
    CertSpec& expiredAgo(std::chrono::seconds ago);
    /// Valid only from `in` after now.
    CertSpec& validFrom(std::chrono::seconds in);
};

struct CrlSpec {
    std::chrono::seconds thisUpdate = std::chrono::hours(-1);
    std::chrono::seconds nextUpdate = std::chrono::hours(24);
    /// Further certificates listed as revoked, beyond those made with `revoked`.
    std::vector<const Certificate*> alsoRevoked{};
    /// Signed with an unrelated key while naming the issuer.
    bool forged = false;
    std::string digest = "SHA256";
};

enum class OcspStatus { Good, Revoked, Unknown };

struct OcspSpec {
    std::chrono::seconds thisUpdate = std::chrono::hours(-1);
    /// Zero leaves nextUpdate out.
    std::chrono::seconds nextUpdate = std::chrono::hours(24);
    /// Signs as a delegated responder (a certificate the issuer made with extendedKeyUsage OCSPSigning); null: the
    /// issuer signs itself.
    const Certificate* responder = nullptr;
    /// Signed by an impostor that carries the issuer's name but a key of its own.
    bool forged = false;
    /// Every certificate asked about gets this status; unset: what the maker knows (revoked, good, or unknown for
    /// what it did not make).
    std::optional<OcspStatus> status{};
    /// Answers a request's nonce with the same nonce.
    bool echoNonce = true;
    /// Anything but OCSP_RESPONSE_STATUS_SUCCESSFUL gives that error response, unsigned and without answers.
    int responseStatus = OCSP_RESPONSE_STATUS_SUCCESSFUL;
    std::string digest = "SHA256";
};

/// Makes certificates, CRLs, OCSP responses and PKCS#7 bundles at run time. Nothing is read from disk and no key
/// outlives the process. make() and revoke() belong to the test's thread; crl() and ocspResponse() may also run on
/// a test server's thread meanwhile.
class CertificateMaker {
public:
    CertificateMaker();
    ~CertificateMaker();
    CertificateMaker(const CertificateMaker&) = delete;
    CertificateMaker& operator=(const CertificateMaker&) = delete;

    /// Throws std::runtime_error with OpenSSL's reason when the description cannot be made.
    Certificate make(const CertSpec& spec);

    /// Marks a certificate made earlier as revoked for the CRLs its issuer makes from now on.
    void revoke(const Certificate& certificate);

    /// A DER-encoded CRL of `issuer`, listing what it issued that is revoked.
    std::vector<unsigned char> crl(const Certificate& issuer, const CrlSpec& spec = {});

    /// A DER-encoded OCSP response of `issuer` (or its delegated responder) to a DER-encoded request; an
    /// undecodable request gives the malformedRequest response.
    std::vector<unsigned char> ocspResponse(const Certificate& issuer, const std::vector<unsigned char>& request,
                                            const OcspSpec& spec = {});
    /// A DER-encoded OCSP request for `certificate`, with a nonce when asked, as a client would send it.
    static std::vector<unsigned char> ocspRequest(const Certificate& certificate, const Certificate& issuer,
                                                  bool nonce = true);

    /// A DER-encoded certs-only PKCS#7 bundle, as caIssuers locations may serve.
    static std::vector<unsigned char> pkcs7(const std::vector<Certificate>& certificates);
    /// The certificates' PEM texts, one after another.
    static std::string pemBundle(const std::vector<Certificate>& certificates);

private:
    /// What this maker signed, so that a CRL knows what its issuer revoked.
    struct Issued {
        std::string digest;        // SHA-256 of the certificate
        std::string issuerDigest;  // SHA-256 of its issuer's certificate (its own when self-signed)
        std::string serial;
        bool revoked;
    };
    std::optional<Issued> findIssued(const std::string& issuerDigest, const std::string& serial);

    std::mutex mutex_;
    std::vector<Issued> issued_{};  // guarded by mutex_
};

}  // namespace vyn::test
