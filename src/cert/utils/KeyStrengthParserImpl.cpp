/*
 * Reads the type and size of a certificate's public key and compares the size with a required
 * minimum. parse stores both in the object and verify judges only what is stored, so verify
 * answers INTERNAL_ERROR until parse has run. The key's type decides whether the minimum matters
 * at all.
 */
#include "cert/utils/KeyStrengthParserImpl.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "framework/util/CHandle.h"
#include "platform/logger/Log.h"

namespace vyn::cert {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert.utils");

struct KeyTypeName {
    int type;
    const char* name;
};

// These names serve the log messages only; a type without a row is logged as "undefined" and is
// still checked for strength.
constexpr KeyTypeName kKeyTypeNames[] = {
    {NID_rsaEncryption, "rsaEncryption"},
    {NID_rsa, "rsa"},
    {NID_dhKeyAgreement, "dhKeyAgreement"},
    {NID_dsaWithSHA, "dsaWithSHA"},
    {NID_dsa_2, "dsaEncryption-old"},
    {NID_dsaWithSHA1_2, "dsaWithSHA1-old"},
    {NID_dsaWithSHA1, "dsaWithSHA1"},
    {NID_dsa, "dsaEncryption"},
    {NID_X9_62_id_ecPublicKey, "id-ecPublicKey"},
    {NID_hmac, "hmac"},
    {NID_cmac, "cmac"},
};

using KeyPtr = CHandle<EVP_PKEY, EVP_PKEY_free>;

}  // namespace

std::string KeyStrengthParserImpl::publicKeyTypeToString(int type) {
    for (const auto& entry : kKeyTypeNames) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return "undefined";
}

bool KeyStrengthParserImpl::isKeyStrengthCheckRequiredForType(int type) {
    VYN_LOG_DEBUG(kLogger) << "Checking public key type " << publicKeyTypeToString(type)
                           << " to see if the key strength check is required.";
    return type != NID_X9_62_id_ecPublicKey;
}

CertKeyStrengthResult::Result KeyStrengthParserImpl::parse(const X509* certificate) {
    if (certificate == nullptr) {
        VYN_LOG_WARNING(kLogger) << "Invalid cert passed in!";
        return CertKeyStrengthResult::INTERNAL_ERROR;
    }
    // X509_get_pubkey hands out a reference of its own, which KeyPtr gives back on every way out.
    KeyPtr key(X509_get_pubkey(const_cast<X509*>(certificate)));
    if (key) {
        _keyType = EVP_PKEY_get_id(key.get());
        VYN_LOG_DEBUG(kLogger) << "Cert Public Key type is '" << publicKeyTypeToString(_keyType) << "'";
        _keyStrength = EVP_PKEY_get_bits(key.get());
    } else {
        // An unreadable key still counts as parsed. On a fresh parser the type stays 0, so the
        // check applies and a positive minimum fails against 0 bits.
        _keyStrength = 0;
    }
    VYN_LOG_DEBUG(kLogger) << "Cert KeyStrength parsed: " << _keyStrength;
    _parsed = true;
    return CertKeyStrengthResult::SUCCESS;
}

CertKeyStrengthResult::Result KeyStrengthParserImpl::verify(std::int32_t minimumBits) {
    if (!_parsed) {
        return CertKeyStrengthResult::INTERNAL_ERROR;
    }
    VYN_LOG_DEBUG(kLogger) << "Verifying provided cert KeyStrength '" << minimumBits << "' against '" << _keyStrength
                           << "'";
    // Elliptic curve keys reach the strength of RSA with far fewer bits, so a 256-bit one passes
    // even a minimum of 2048.
    if (!isKeyStrengthCheckRequiredForType(_keyType)) {
        VYN_LOG_DEBUG(kLogger) << "The check for the strength of the public key is not required as the key type is "
                                  "sufficiently strong.";
        return CertKeyStrengthResult::SUCCESS;
    }
    // The minimum itself is enough: with 2048 required, 2048 bits succeed and 1024 fail.
    return minimumBits > _keyStrength ? CertKeyStrengthResult::FAILURE : CertKeyStrengthResult::SUCCESS;
}

std::shared_ptr<KeyStrengthParser> KeyStrengthParserFactory::buildKeyStrengthParser() {
    return std::make_shared<KeyStrengthParserImpl>();
}

}  // namespace vyn::cert
