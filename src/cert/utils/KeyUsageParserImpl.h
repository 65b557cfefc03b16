/*
 * Declares the parser that holds a certificate's usages as bit sets. Its queries all depend on a
 * completed parse and answer false before it.
 */
#pragma once

#include <cstdint>
#include <string>

#include "vyn/cert/KeyUsageParser.h"

namespace vyn::cert {

class KeyUsageParserImpl : public KeyUsageParser {
public:
    CertKeyUsageResult::Result parse(const X509* certificate) override;
    bool parsed() const override { return _parsed; }
    CertKeyUsageResult::Result verifyBasicKeyUsage(const std::vector<BasicKeyUsage::Usage>& usages) override;
    CertKeyUsageResult::Result verifyExtendedKeyUsage(const std::vector<ExtendedKeyUsage::Usage>& usages) override;
    // Also true for a certificate without the extension, because parse then records every listed
    // usage.
    bool hasBasicKeyUsage() const override { return _parsed && _basicKeyUsage != 0; }
    bool hasExtendedKeyUsage() const override { return _parsed && !_noExtendedKeyUsage; }
    bool isAnyExtendedKeyUsageSet() const override { return _parsed && _anyExtendedKeyUsage; }

private:
    static std::uint32_t long2KUsage(std::uint32_t openSslKeyUsage);
    static std::uint32_t nid2ExKUsage(int nid);
    static std::string basicKeyUsageAsString(std::uint32_t usages);
    static std::string extendedKeyUsageAsString(std::uint32_t usages);
    void parseExtendedKeyUsage(const X509* certificate);

    bool _parsed = false;
    std::uint32_t _basicKeyUsage = 0;
    std::uint32_t _extendedKeyUsage = 0;
    // Starts as true and is cleared once a purpose is seen, so that an absent extension differs
    // from one whose purposes have no bit here.
    bool _noExtendedKeyUsage = true;
    bool _anyExtendedKeyUsage = false;
};

}  // namespace vyn::cert
