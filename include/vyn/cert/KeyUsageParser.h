#pragma once

#include <memory>
#include <vector>

#include "vyn/cert/BasicKeyUsage.h"
#include "vyn/cert/CertResult.h"
#include "vyn/cert/ExtendedKeyUsage.h"
#include "vyn/cert/OpenSslTypes.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// The key-usage and extended-key-usage extensions of a leaf, and the check of required usages against them.
/// One parser belongs to one verification on one thread.
class VYN_EXPORT KeyUsageParser {
public:
    virtual ~KeyUsageParser() = default;
    virtual CertKeyUsageResult::Result parse(const X509* certificate) = 0;
    virtual bool parsed() const = 0;
    /// Every listed usage must be present. A certificate without a key-usage extension has them all.
    virtual CertKeyUsageResult::Result verifyBasicKeyUsage(const std::vector<BasicKeyUsage::Usage>& usages) = 0;
    /// Every listed purpose must be listed in the certificate; neither anyExtendedKeyUsage nor a missing extension
    /// satisfies it.
    virtual CertKeyUsageResult::Result verifyExtendedKeyUsage(const std::vector<ExtendedKeyUsage::Usage>& usages) = 0;
    virtual bool hasBasicKeyUsage() const = 0;
    virtual bool hasExtendedKeyUsage() const = 0;
    virtual bool isAnyExtendedKeyUsageSet() const = 0;
};

/// Builds a fresh parser for each verification. Keeps no state; may be shared between threads.
class VYN_EXPORT KeyUsageParserFactory {
public:
    virtual std::shared_ptr<KeyUsageParser> buildKeyUsageParser();
    virtual ~KeyUsageParserFactory() = default;
};

}  // namespace vyn::cert
