// A server's certificate, DER or PEM, through everything that reads it: its names against a reference identifier,
// its key usages and key strength, its fingerprint and chain text, and where its revocation and issuer live.
#include <openssl/x509v3.h>

#include "cert/utils/AltNameParserImpl.h"
#include "cert/utils/KeyStrengthParserImpl.h"
#include "cert/utils/KeyUsageParserImpl.h"
#include "fuzz/FuzzInput.h"
#include "platform/chain/CertificateText.h"
#include "vyn/cert/CertUtils.h"
#include "vyn/cert/CertificateData.h"

// The input is cut in a fixed order: the low bit of the first byte picks PEM or DER, the text up
// to the first line feed is the reference name, and the rest is the certificate. For example, the
// byte 0x01 followed by "a.test" and a line feed checks PEM text against a.test. The reference can
// therefore never hold a line feed, and an input without one leaves no certificate bytes. A saved
// corpus depends on this layout.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vyn::cert;
    vyn::fuzz::FuzzInput input(data, size);
    const bool pem = (input.takeByte() & 1) != 0;
    const std::string reference = input.takeUntil('\n');
    const std::string bytes = input.takeRest();
    X509* certificate = CertUtils::loadCertificate(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                   static_cast<std::int32_t>(bytes.size()),
                                                   pem ? CertEncoding::PEM : CertEncoding::DER);
    // Bytes that load as no certificate end here, with nothing to free.
    if (certificate == nullptr) {
        return 0;
    }
    AltNameParserImpl names;
    names.parse(certificate);
    (void)names.verify(reference);
    (void)names.verifyXmpp(reference);
    KeyUsageParserImpl usages;
    usages.parse(certificate);
    (void)usages.verifyBasicKeyUsage({BasicKeyUsage::DIGITAL_SIGNATURE, BasicKeyUsage::KEY_ENCIPHERMENT});
    (void)usages.verifyExtendedKeyUsage({ExtendedKeyUsage::SERVER_AUTH});
    KeyStrengthParserImpl strength;
    strength.parse(certificate);
    (void)strength.verify(2048);
    if (const auto text = CertificateDataFactory().buildCertificateData(certificate)) {
        (void)text->getFingerprint();
        (void)text->getCertificateChain();
        (void)text->getCommonName();
    }
    (void)vyn::platform::chain::accessLocations(certificate, NID_ad_ca_issuers);
    (void)vyn::platform::chain::accessLocations(certificate, NID_ad_OCSP);
    (void)vyn::platform::chain::crlLocations(certificate);
    // The certificate belongs to this function and is freed only after its last reader, or each
    // input that loads would leak one.
    X509_free(certificate);
    return 0;
}
