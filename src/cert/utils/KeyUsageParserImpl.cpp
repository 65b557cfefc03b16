/*
 * Translates a certificate's key usage and extended key usage from OpenSSL's constants into the
 * library's own bit sets and checks required usages against them. parse has to come first, as it
 * fills the fields that both verify methods read; until then they answer INTERNAL_ERROR. Two
 * tables drive the translation, so support for a further usage starts with a row there.
 */
#include "cert/utils/KeyUsageParserImpl.h"

#include <sstream>

#include <openssl/x509v3.h>

#include "framework/util/CHandle.h"
#include "platform/logger/Log.h"

namespace vyn::cert {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert.utils");

struct BitMapping {
    std::uint32_t from;
    std::uint32_t to;
};

constexpr BitMapping kKeyUsageBits[] = {
    {KU_DIGITAL_SIGNATURE, BasicKeyUsage::DIGITAL_SIGNATURE},
    {KU_NON_REPUDIATION, BasicKeyUsage::NON_REPUDIATION},
    {KU_KEY_ENCIPHERMENT, BasicKeyUsage::KEY_ENCIPHERMENT},
    {KU_DATA_ENCIPHERMENT, BasicKeyUsage::DATA_ENCIPHERMENT},
    {KU_KEY_AGREEMENT, BasicKeyUsage::KEY_AGREEMENT},
    {KU_KEY_CERT_SIGN, BasicKeyUsage::KEY_CERT_SIGN},
    {KU_CRL_SIGN, BasicKeyUsage::CRL_SIGN},
    {KU_ENCIPHER_ONLY, BasicKeyUsage::ENCIPHER_ONLY},
    {KU_DECIPHER_ONLY, BasicKeyUsage::DECIPHER_ONLY},
};

struct NidMapping {
    int nid;
    ExtendedKeyUsage::Usage usage;
};

// NIDs are plain numbers and not masks, so this table is searched for an equal value, while the
// one above is tested bit by bit.
constexpr NidMapping kExtendedKeyUsageNids[] = {
    {NID_server_auth, ExtendedKeyUsage::SERVER_AUTH},
    {NID_client_auth, ExtendedKeyUsage::CLIENT_AUTH},
    {NID_code_sign, ExtendedKeyUsage::CODE_SIGNING},
    {NID_email_protect, ExtendedKeyUsage::EMAIL_PROTECTION},
    {NID_ipsecEndSystem, ExtendedKeyUsage::IPSEC_END_SYSTEM},
    {NID_ipsecTunnel, ExtendedKeyUsage::IPSEC_TUNNEL},
    {NID_ipsecUser, ExtendedKeyUsage::IPSEC_USER},
    {NID_time_stamp, ExtendedKeyUsage::TIME_STAMPING},
    {NID_OCSP_sign, ExtendedKeyUsage::OCSP_SIGN},
    {NID_dvcs, ExtendedKeyUsage::DVCS},
};

// The stack owns its elements, so they are freed along with it. CHandle calls its function with
// the pointer alone, which is why the second argument is bound here.
void freeExtendedKeyUsage(EXTENDED_KEY_USAGE* usages) {
    sk_ASN1_OBJECT_pop_free(usages, ASN1_OBJECT_free);
}
using ExtendedKeyUsagePtr = CHandle<EXTENDED_KEY_USAGE, freeExtendedKeyUsage>;

/// "[DIGITAL_SIGNATURE, KEY_ENCIPHERMENT]", lowest bit first.
template <class Usage>
std::string bitsAsString(std::uint32_t bits, std::uint32_t highestBit) {
    std::ostringstream text;
    text << "[";
    const char* separator = "";
    // Shifting the top bit out gives 0. Without the test for it, a highestBit of 0x80000000 would
    // keep the comparison true forever.
    for (std::uint32_t bit = 1; bit != 0 && bit <= highestBit; bit <<= 1) {
        if ((bits & bit) != 0) {
            text << separator << static_cast<Usage>(bit);
            separator = ", ";
        }
    }
    text << "]";
    return text.str();
}

/// Every required value must have one of its bits among `present`; answers the first that does not.
template <class Usage>
const Usage* firstMissing(const std::vector<Usage>& required, std::uint32_t present) {
    // An empty list has nothing missing, so the verify methods succeed on it. The answer points
    // into the caller's vector and is good only as long as that is.
    for (const auto& usage : required) {
        if ((static_cast<std::uint32_t>(usage) & present) == 0) {
            return &usage;
        }
    }
    return nullptr;
}

}  // namespace

// For example 0xA0, which is KU_DIGITAL_SIGNATURE (0x80) with KU_KEY_ENCIPHERMENT (0x20), becomes
// DIGITAL_SIGNATURE with KEY_ENCIPHERMENT. Bits without a row are dropped.
std::uint32_t KeyUsageParserImpl::long2KUsage(std::uint32_t openSslKeyUsage) {
    std::uint32_t usages = 0;
    for (const auto& mapping : kKeyUsageBits) {
        if ((openSslKeyUsage & mapping.from) != 0) {
            usages |= mapping.to;
        }
    }
    return usages;
}

std::uint32_t KeyUsageParserImpl::nid2ExKUsage(int nid) {
    for (const auto& mapping : kExtendedKeyUsageNids) {
        if (mapping.nid == nid) {
            return mapping.usage;
        }
    }
    // ORing 0 into the set changes nothing, so a purpose without a row is passed over and does not
    // make parsing fail.
    return 0;
}

// DECIPHER_ONLY bounds the loop: a usage with a higher bit would be missing from the text until
// this bound is raised.
std::string KeyUsageParserImpl::basicKeyUsageAsString(std::uint32_t usages) {
    return bitsAsString<BasicKeyUsage::Usage>(usages, BasicKeyUsage::DECIPHER_ONLY);
}

std::string KeyUsageParserImpl::extendedKeyUsageAsString(std::uint32_t usages) {
    return bitsAsString<ExtendedKeyUsage::Usage>(usages, ExtendedKeyUsage::DVCS);
}

CertKeyUsageResult::Result KeyUsageParserImpl::parse(const X509* certificate) {
    if (certificate == nullptr) {
        VYN_LOG_WARNING(kLogger) << "Invalid cert passed in!";
        return CertKeyUsageResult::INTERNAL_ERROR;
    }
    _parsed = true;
    // Reading the key usage fills OpenSSL's cached extension data first; without the extension it reports every
    // bit, so such a certificate allows every usage.
    X509* mutableCertificate = const_cast<X509*>(certificate);
    X509_check_purpose(mutableCertificate, -1, 0);
    _basicKeyUsage |= long2KUsage(X509_get_key_usage(mutableCertificate));
    parseExtendedKeyUsage(certificate);
    VYN_LOG_DEBUG(kLogger) << "Basic Key Usage in cert: " << basicKeyUsageAsString(_basicKeyUsage)
                           << ", Extended Key Usage in cert: " << extendedKeyUsageAsString(_extendedKeyUsage);
    return CertKeyUsageResult::SUCCESS;
}

void KeyUsageParserImpl::parseExtendedKeyUsage(const X509* certificate) {
    ExtendedKeyUsagePtr purposes(
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(certificate, NID_ext_key_usage, nullptr, nullptr)));
    // OpenSSL gives null when the extension is absent and also when it cannot be decoded. Either
    // way the fields stay as they were, so a fresh parser goes on reporting no extended key usage.
    if (purposes == nullptr) {
        return;
    }
    // Presence follows from the number of purposes and not from the translated bits: an extension
    // with a single unlisted purpose is present although _extendedKeyUsage stays 0.
    if (sk_ASN1_OBJECT_num(purposes.get()) > 0) {
        _noExtendedKeyUsage = false;
    }
    for (int i = 0; i < sk_ASN1_OBJECT_num(purposes.get()); ++i) {
        const int nid = OBJ_obj2nid(sk_ASN1_OBJECT_value(purposes.get(), i));
        // This NID has no row in the table, so it sets the flag but no bit. verifyExtendedKeyUsage
        // does not read the flag: a certificate with this purpose alone fails there for
        // SERVER_AUTH, and callers that accept it must ask isAnyExtendedKeyUsageSet.
        if (nid == NID_anyExtendedKeyUsage) {
            _anyExtendedKeyUsage = true;
        }
        _extendedKeyUsage |= nid2ExKUsage(nid);
    }
}

CertKeyUsageResult::Result KeyUsageParserImpl::verifyBasicKeyUsage(const std::vector<BasicKeyUsage::Usage>& usages) {
    if (!_parsed) {
        return CertKeyUsageResult::INTERNAL_ERROR;
    }
    if (const auto* missing = firstMissing(usages, _basicKeyUsage)) {
        VYN_LOG_INFO(kLogger) << "No matching key usage found in cert for: " << *missing;
        return CertKeyUsageResult::NO_MATCHING_BASIC_KEY_USAGE_FOUND;
    }
    return CertKeyUsageResult::SUCCESS;
}

CertKeyUsageResult::Result KeyUsageParserImpl::verifyExtendedKeyUsage(
    const std::vector<ExtendedKeyUsage::Usage>& usages) {
    if (!_parsed) {
        return CertKeyUsageResult::INTERNAL_ERROR;
    }
    if (const auto* missing = firstMissing(usages, _extendedKeyUsage)) {
        VYN_LOG_INFO(kLogger) << "No matching extended key usage found in cert for: " << *missing;
        return CertKeyUsageResult::NO_MATCHING_EXTENDED_KEY_USAGE_FOUND;
    }
    return CertKeyUsageResult::SUCCESS;
}

std::shared_ptr<KeyUsageParser> KeyUsageParserFactory::buildKeyUsageParser() {
    return std::make_shared<KeyUsageParserImpl>();
}

}  // namespace vyn::cert
