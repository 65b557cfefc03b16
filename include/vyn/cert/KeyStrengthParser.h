#pragma once

#include <cstdint>
#include <memory>

#include "vyn/cert/CertResult.h"
#include "vyn/cert/OpenSslTypes.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// The public key's type and size of a leaf, and the check of a minimum size. Elliptic-curve keys pass whatever
/// their size. One parser belongs to one verification on one thread.
class VYN_EXPORT KeyStrengthParser {
public:
    virtual ~KeyStrengthParser() = default;
    virtual CertKeyStrengthResult::Result parse(const X509* certificate) = 0;
    virtual bool parsed() const = 0;
    virtual CertKeyStrengthResult::Result verify(std::int32_t minimumBits) = 0;
};

/// Builds a fresh parser for each verification. Keeps no state; may be shared between threads.
class VYN_EXPORT KeyStrengthParserFactory {
public:
    virtual std::shared_ptr<KeyStrengthParser> buildKeyStrengthParser();
    virtual ~KeyStrengthParserFactory() = default;
};

}  // namespace vyn::cert
