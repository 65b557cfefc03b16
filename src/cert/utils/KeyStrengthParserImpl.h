/*
 * Declares the parser that keeps one certificate's key type and size between parse and verify.
 */
#pragma once

#include <cstdint>
#include <string>

#include "vyn/cert/KeyStrengthParser.h"

namespace vyn::cert {

class KeyStrengthParserImpl : public KeyStrengthParser {
public:
    CertKeyStrengthResult::Result parse(const X509* certificate) override;
    bool parsed() const override { return _parsed; }
    CertKeyStrengthResult::Result verify(std::int32_t minimumBits) override;

private:
    static std::string publicKeyTypeToString(int type);
    static bool isKeyStrengthCheckRequiredForType(int type);

    // Tells a parsed size of 0 from no parse yet; a null certificate leaves it unchanged.
    bool _parsed = false;
    std::int32_t _keyStrength = 0;
    std::int32_t _keyType = 0;
};

}  // namespace vyn::cert
