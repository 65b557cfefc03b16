#include "support/CertificateMaker.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/ocsp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include "framework/util/CHandle.h"

namespace vyn::test {
namespace {

using namespace std::chrono_literals;

using StorePtr = CHandle<X509_STORE, X509_STORE_free>;
using StoreContextPtr = CHandle<X509_STORE_CTX, X509_STORE_CTX_free>;
void freeStack(STACK_OF(X509) * stack) {
    sk_X509_free(stack);
}
using StackPtr = CHandle<STACK_OF(X509), freeStack>;
using CrlPtr = CHandle<X509_CRL, X509_CRL_free>;
using NamesPtr = CHandle<GENERAL_NAMES, GENERAL_NAMES_free>;
using X509Ptr = CHandle<X509, X509_free>;

CrlPtr parseCrl(const std::vector<unsigned char>& der) {
    const unsigned char* in = der.data();
    return CrlPtr(d2i_X509_CRL(nullptr, &in, static_cast<long>(der.size())));
}

/// OpenSSL's own verdict on a chain, as the first error it reports.
int verify(const Certificate& leaf, const std::vector<Certificate>& untrusted, const Certificate& root,
           const std::vector<std::vector<unsigned char>>& crls = {}) {
    StorePtr store(X509_STORE_new());
    X509_STORE_add_cert(store.get(), root.x509());
    for (const auto& der : crls) {
        CrlPtr crl = parseCrl(der);
        EXPECT_NE(crl, nullptr);
        X509_STORE_add_crl(store.get(), crl.get());
    }
    if (!crls.empty()) {
        X509_STORE_set_flags(store.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    }
    StackPtr chain(sk_X509_new_null());
    for (const auto& c : untrusted) {
        sk_X509_push(chain.get(), c.x509());
    }
    StoreContextPtr context(X509_STORE_CTX_new());
    X509_STORE_CTX_init(context.get(), store.get(), leaf.x509(), chain.get());
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    X509_verify_cert(context.get());
    return X509_STORE_CTX_get_error(context.get());
}

class CertificateMakerTest : public ::testing::Test {
protected:
    CertificateMaker maker;
    Certificate root = maker.make(CertSpec::root("Maker Root"));
    Certificate intermediate = maker.make(CertSpec::intermediate("Maker Intermediate", root));
};

TEST_F(CertificateMakerTest, DescriptionsGiveTheChainErrorsTheyDescribe) {
    Certificate notCa = maker.make(CertSpec::server("notca.alpha.test", intermediate));
    auto underNotCa = CertSpec::server("under.alpha.test", notCa);

    const struct {
        const char* name;
        CertSpec spec;
        int error;
    } cases[] = {
        {"sound", CertSpec::server("host.alpha.test", intermediate), X509_V_OK},
        {"expired", CertSpec::server("host.alpha.test", intermediate).expiredAgo(24h), X509_V_ERR_CERT_HAS_EXPIRED},
        {"not yet valid", CertSpec::server("host.alpha.test", intermediate).validFrom(24h),
         X509_V_ERR_CERT_NOT_YET_VALID},
        {"bad signature",
         [&] {
             auto s = CertSpec::server("host.alpha.test", intermediate);
             s.badSignature = true;
             return s;
         }(),
         X509_V_ERR_CERT_SIGNATURE_FAILURE},
        {"issuer is not a CA", underNotCa, X509_V_ERR_INVALID_CA},
        {"client usage only",
         [&] {
             auto s = CertSpec::server("host.alpha.test", intermediate);
             s.extendedKeyUsage = "clientAuth";
             return s;
         }(),
         X509_V_ERR_INVALID_PURPOSE},
        {"unknown critical extension",
         [&] {
             auto s = CertSpec::server("host.alpha.test", intermediate);
             s.extensions = {{"1.3.6.1.4.1.55555.1", "critical,DER:05:00"}};
             return s;
         }(),
         X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION},
        {"self-signed", CertSpec{.commonName = "self.alpha.test", .dnsNames = {"self.alpha.test"}},
         X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Certificate leaf = maker.make(c.spec);
        EXPECT_EQ(verify(leaf, {intermediate, notCa}, root), c.error)
            << X509_verify_cert_error_string(verify(leaf, {intermediate, notCa}, root));
    }
}

TEST_F(CertificateMakerTest, CrlListsRevokedCertificatesAndCanBeForgedOrStale) {
    auto spec = CertSpec::server("revoked.alpha.test", intermediate);
    spec.revoked = true;
    Certificate revoked = maker.make(spec);
    Certificate good = maker.make(CertSpec::server("good.alpha.test", intermediate));
    Certificate laterRevoked = maker.make(CertSpec::server("later.alpha.test", intermediate));
    const auto rootCrl = maker.crl(root);

    EXPECT_EQ(verify(good, {intermediate}, root, {rootCrl, maker.crl(intermediate)}), X509_V_OK);
    EXPECT_EQ(verify(revoked, {intermediate}, root, {rootCrl, maker.crl(intermediate)}), X509_V_ERR_CERT_REVOKED);
    EXPECT_EQ(verify(laterRevoked, {intermediate}, root, {rootCrl, maker.crl(intermediate)}), X509_V_OK);
    maker.revoke(laterRevoked);
    EXPECT_EQ(verify(laterRevoked, {intermediate}, root, {rootCrl, maker.crl(intermediate)}), X509_V_ERR_CERT_REVOKED);
    EXPECT_EQ(verify(good, {intermediate}, root, {rootCrl, maker.crl(intermediate, {.alsoRevoked = {&good}})}),
              X509_V_ERR_CERT_REVOKED);

    EXPECT_EQ(verify(good, {intermediate}, root, {rootCrl, maker.crl(intermediate, {.forged = true})}),
              X509_V_ERR_CRL_SIGNATURE_FAILURE);
    EXPECT_EQ(verify(good, {intermediate}, root,
                     {rootCrl, maker.crl(intermediate, {.thisUpdate = -48h, .nextUpdate = -24h})}),
              X509_V_ERR_CRL_HAS_EXPIRED);
    CertificateMaker other;
    EXPECT_THROW(maker.revoke(other.make(CertSpec::root("Other Root"))), std::runtime_error);
}

struct OcspAnswer {
    int responseStatus = -1;
    int verified = -1;  // OCSP_basic_verify
    int status = -1;    // V_OCSP_CERTSTATUS_*
    int current = -1;   // OCSP_check_validity
    int nonce = -1;     // OCSP_check_nonce
};

OcspAnswer readOcsp(const std::vector<unsigned char>& der, const std::vector<unsigned char>& requestDer,
                    const Certificate& leaf, const Certificate& issuer, const Certificate& root) {
    OcspAnswer answer;
    const unsigned char* in = der.data();
    CHandle<OCSP_RESPONSE, OCSP_RESPONSE_free> response(d2i_OCSP_RESPONSE(nullptr, &in, static_cast<long>(der.size())));
    if (!response) {
        return answer;
    }
    answer.responseStatus = OCSP_response_status(response.get());
    CHandle<OCSP_BASICRESP, OCSP_BASICRESP_free> basic(OCSP_response_get1_basic(response.get()));
    if (!basic) {
        return answer;
    }
    StorePtr store(X509_STORE_new());
    X509_STORE_add_cert(store.get(), root.x509());
    StackPtr untrusted(sk_X509_new_null());
    sk_X509_push(untrusted.get(), issuer.x509());
    answer.verified = OCSP_basic_verify(basic.get(), untrusted.get(), store.get(), 0);
    CHandle<OCSP_CERTID, OCSP_CERTID_free> id(OCSP_cert_to_id(EVP_sha1(), leaf.x509(), issuer.x509()));
    ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
    ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
    int reason = 0;
    if (OCSP_resp_find_status(basic.get(), id.get(), &answer.status, &reason, nullptr, &thisUpdate, &nextUpdate) == 1) {
        answer.current = OCSP_check_validity(thisUpdate, nextUpdate, 60, -1);
    }
    in = requestDer.data();
    CHandle<OCSP_REQUEST, OCSP_REQUEST_free> request(
        d2i_OCSP_REQUEST(nullptr, &in, static_cast<long>(requestDer.size())));
    answer.nonce = OCSP_check_nonce(request.get(), basic.get());
    return answer;
}

TEST_F(CertificateMakerTest, OcspAnswersWhatTheMakerKnowsAndCanLie) {
    auto revokedSpec = CertSpec::server("revoked.alpha.test", intermediate);
    revokedSpec.revoked = true;
    const Certificate good = maker.make(CertSpec::server("good.alpha.test", intermediate));
    const Certificate revoked = maker.make(revokedSpec);
    CertificateMaker stranger;
    const Certificate unknown = stranger.make(CertSpec::server("unknown.alpha.test", intermediate));
    auto responderSpec = CertSpec::server("ocsp.alpha.test", intermediate);
    responderSpec.extendedKeyUsage = "OCSPSigning";
    const Certificate responder = maker.make(responderSpec);
    const Certificate notResponder = maker.make(CertSpec::server("web.alpha.test", intermediate));

    const struct {
        const char* name;
        const Certificate& leaf;
        OcspSpec spec;
        int verified;
        int status;
        int current;
        int nonce;
    } cases[] = {
        {"good", good, {}, 1, V_OCSP_CERTSTATUS_GOOD, 1, 1},
        {"revoked", revoked, {}, 1, V_OCSP_CERTSTATUS_REVOKED, 1, 1},
        {"not made here", unknown, {}, 1, V_OCSP_CERTSTATUS_UNKNOWN, 1, 1},
        {"told to say revoked", good, {.status = OcspStatus::Revoked}, 1, V_OCSP_CERTSTATUS_REVOKED, 1, 1},
        {"delegated responder", revoked, {.responder = &responder}, 1, V_OCSP_CERTSTATUS_REVOKED, 1, 1},
        {"responder without OCSPSigning", good, {.responder = &notResponder}, 0, V_OCSP_CERTSTATUS_GOOD, 1, 1},
        {"forged", good, {.forged = true}, 0, V_OCSP_CERTSTATUS_GOOD, 1, 1},
        {"stale", good, {.thisUpdate = -48h, .nextUpdate = -24h}, 1, V_OCSP_CERTSTATUS_GOOD, 0, 1},
        {"nonce not echoed", good, {.echoNonce = false}, 1, V_OCSP_CERTSTATUS_GOOD, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = CertificateMaker::ocspRequest(c.leaf, intermediate);
        const auto answer =
            readOcsp(maker.ocspResponse(intermediate, request, c.spec), request, c.leaf, intermediate, root);
        EXPECT_EQ(answer.responseStatus, OCSP_RESPONSE_STATUS_SUCCESSFUL);
        EXPECT_EQ(answer.verified > 0 ? 1 : 0, c.verified);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.current, c.current);
        EXPECT_EQ(answer.nonce, c.nonce);
    }

    const auto request = CertificateMaker::ocspRequest(good, intermediate, false);
    EXPECT_EQ(readOcsp(maker.ocspResponse(intermediate, request, {.responseStatus = OCSP_RESPONSE_STATUS_TRYLATER}),
                       request, good, intermediate, root)
                  .responseStatus,
              OCSP_RESPONSE_STATUS_TRYLATER);
    EXPECT_EQ(
        readOcsp(maker.ocspResponse(intermediate, {0x30, 0x00}), request, good, intermediate, root).responseStatus,
        OCSP_RESPONSE_STATUS_MALFORMEDREQUEST);
}

TEST_F(CertificateMakerTest, SubjectAltNamesAreWrittenByteForByte) {
    const std::string nulName("evil.alpha.test\0.beta.test", 26);
    Certificate leaf = maker.make({
        .commonName = "cn.alpha.test",
        .moreCommonNames = {"second.alpha.test"},
        .dnsNames = {"*.alpha.test", nulName},
        .ipAddresses = {"192.0.2.7", "::1"},
        .srvNames = {"_xmpp-server.alpha.test"},
        .xmppAddrs = {"alpha.test"},
        .otherNames = {{"1.3.6.1.5.5.7.8.5", "7", V_ASN1_INTEGER}},
        .issuer = &intermediate,
        .crlUrl = "http://127.0.0.1:1/i.crl",
        .ocspUrl = "http://127.0.0.1:1/ocsp",
        .caIssuersUrl = "http://127.0.0.1:1/i.p7c",
    });

    NamesPtr names(static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf.x509(), NID_subject_alt_name, nullptr, nullptr)));
    ASSERT_NE(names, nullptr);
    std::vector<std::string> seen;
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type == GEN_DNS) {
            const ASN1_STRING* s = name->d.dNSName;
            seen.emplace_back("DNS:" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                                                   static_cast<size_t>(ASN1_STRING_length(s))));
        } else if (name->type == GEN_IPADD) {
            seen.emplace_back("IP:" + std::to_string(ASN1_STRING_length(name->d.iPAddress)));
        } else if (name->type == GEN_OTHERNAME) {
            char oid[64];
            OBJ_obj2txt(oid, sizeof oid, name->d.otherName->type_id, 1);
            seen.emplace_back(std::string(oid) + ":" + std::to_string(name->d.otherName->value->type));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"DNS:*.alpha.test", "DNS:" + nulName, "IP:4", "IP:16",
                                              "1.3.6.1.5.5.7.8.7:22", "1.3.6.1.5.5.7.8.5:12", "1.3.6.1.5.5.7.8.5:2"}));

    X509_NAME* subject = X509_get_subject_name(leaf.x509());
    EXPECT_EQ(X509_NAME_entry_count(subject), 2);
    EXPECT_EQ(X509_check_host(leaf.x509(), "www.alpha.test", 0, 0, nullptr), 1);
    EXPECT_NE(X509_get_ext_by_NID(leaf.x509(), NID_crl_distribution_points, -1), -1);
    EXPECT_NE(X509_get_ext_by_NID(leaf.x509(), NID_info_access, -1), -1);
    EXPECT_EQ(verify(leaf, {intermediate}, root), X509_V_OK);
}

TEST_F(CertificateMakerTest, OutputsRoundTripAndCopiesShareTheCertificate) {
    Certificate leaf = maker.make(CertSpec::server("host.alpha.test", intermediate));
    const std::string pem = leaf.pem();
    CHandle<BIO, BIO_free> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    X509Ptr fromPem(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    ASSERT_NE(fromPem, nullptr);
    EXPECT_EQ(X509_cmp(fromPem.get(), leaf.x509()), 0);

    const auto der = leaf.der();
    const unsigned char* in = der.data();
    X509Ptr fromDer(d2i_X509(nullptr, &in, static_cast<long>(der.size())));
    ASSERT_NE(fromDer, nullptr);
    EXPECT_EQ(X509_cmp(fromDer.get(), leaf.x509()), 0);
    EXPECT_NE(leaf.keyPem().find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    EXPECT_EQ(X509_check_private_key(leaf.x509(), leaf.key()), 1);

    const auto bundle = CertificateMaker::pkcs7({leaf, intermediate});
    in = bundle.data();
    CHandle<PKCS7, PKCS7_free> p7(d2i_PKCS7(nullptr, &in, static_cast<long>(bundle.size())));
    ASSERT_NE(p7, nullptr);
    EXPECT_EQ(sk_X509_num(p7->d.sign->cert), 2);
    EXPECT_EQ(CertificateMaker::pemBundle({leaf, intermediate}), leaf.pem() + intermediate.pem());

    Certificate copy = leaf;
    EXPECT_EQ(copy.x509(), leaf.x509());
    EXPECT_EQ(copy.key(), leaf.key());
}

TEST_F(CertificateMakerTest, SharedKeysMakeCrossSignedCycles) {
    // A is re-issued under B, and B is issued by the first A: each now vouches for the other.
    const Certificate firstA = maker.make(CertSpec::root("Cycle A"));
    const Certificate b = maker.make(CertSpec::intermediate("Cycle B", firstA));
    auto crossSpec = CertSpec::intermediate("Cycle A", b);
    crossSpec.keyOf = &firstA;
    const Certificate crossA = maker.make(crossSpec);
    EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(crossA.x509()), X509_get0_pubkey(firstA.x509())), 1);
    EXPECT_EQ(X509_check_issued(b.x509(), crossA.x509()), X509_V_OK);
    EXPECT_EQ(X509_check_issued(crossA.x509(), b.x509()), X509_V_OK);

    const Certificate leaf = maker.make(CertSpec::server("cycle.alpha.test", crossA));
    // OpenSSL itself sees no cycle, only an issuer it cannot find.
    EXPECT_EQ(verify(leaf, {crossA, b}, root), X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
}

TEST_F(CertificateMakerTest, KeysOfEachKindAndWeakDigests) {
    for (auto [kind, bits] : {std::pair{KeyKind::Rsa1024, 1024}, {KeyKind::Rsa2048, 2048}, {KeyKind::EcP384, 384}}) {
        auto spec = CertSpec::server("host.alpha.test", intermediate);
        spec.key = kind;
        EXPECT_EQ(EVP_PKEY_bits(X509_get0_pubkey(maker.make(spec).x509())), bits);
    }
    auto sha1 = CertSpec::server("host.alpha.test", intermediate);
    sha1.digest = "SHA1";
    EXPECT_EQ(X509_get_signature_nid(maker.make(sha1).x509()), NID_ecdsa_with_SHA1);
    EXPECT_THROW(maker.make({.commonName = "x", .ipAddresses = {"not an address"}}), std::runtime_error);
}

}  // namespace
}  // namespace vyn::test
