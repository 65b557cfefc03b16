#include "framework/util/NameTable.h"
#include "vyn/cert/BasicKeyUsage.h"
#include "vyn/cert/ExtendedKeyUsage.h"

namespace vyn::cert {
namespace {

constexpr auto kBasicNames = nameTable<BasicKeyUsage::Usage>({
    {BasicKeyUsage::DIGITAL_SIGNATURE, "DIGITAL_SIGNATURE"},
    {BasicKeyUsage::NON_REPUDIATION, "NON_REPUDIATION"},
    {BasicKeyUsage::KEY_ENCIPHERMENT, "KEY_ENCIPHERMENT"},
    {BasicKeyUsage::DATA_ENCIPHERMENT, "DATA_ENCIPHERMENT"},
    {BasicKeyUsage::KEY_AGREEMENT, "KEY_AGREEMENT"},
    {BasicKeyUsage::KEY_CERT_SIGN, "KEY_CERT_SIGN"},
    {BasicKeyUsage::CRL_SIGN, "CRL_SIGN"},
    {BasicKeyUsage::ENCIPHER_ONLY, "ENCIPHER_ONLY"},
    {BasicKeyUsage::DECIPHER_ONLY, "DECIPHER_ONLY"},
});

constexpr auto kExtendedNames = nameTable<ExtendedKeyUsage::Usage>({
    {ExtendedKeyUsage::SERVER_AUTH, "SERVER_AUTH"},
    {ExtendedKeyUsage::CLIENT_AUTH, "CLIENT_AUTH"},
    {ExtendedKeyUsage::CODE_SIGNING, "CODE_SIGNING"},
    {ExtendedKeyUsage::EMAIL_PROTECTION, "EMAIL_PROTECTION"},
    {ExtendedKeyUsage::IPSEC_END_SYSTEM, "IPSEC_END_SYSTEM"},
    {ExtendedKeyUsage::IPSEC_TUNNEL, "IPSEC_TUNNEL"},
    {ExtendedKeyUsage::IPSEC_USER, "IPSEC_USER"},
    {ExtendedKeyUsage::TIME_STAMPING, "TIME_STAMPING"},
    {ExtendedKeyUsage::OCSP_SIGN, "OCSP_SIGN"},
    {ExtendedKeyUsage::DVCS, "DVCS"},
});

}  // namespace

std::ostream& operator<<(std::ostream& os, BasicKeyUsage::Usage usage) {
    return kBasicNames.print(os, usage);
}

std::ostream& operator<<(std::ostream& os, ExtendedKeyUsage::Usage usage) {
    return kExtendedNames.print(os, usage);
}

}  // namespace vyn::cert
