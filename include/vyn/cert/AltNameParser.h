#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vyn/cert/CertResult.h"
#include "vyn/cert/OpenSslTypes.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// The names a server certificate claims (subjectAltName dNSName, SRVName and xmppAddr entries, and the subject's
/// common name), and the matching of a reference identifier against them. One parser serves one certificate on one
/// thread: parsing only appends.
class VYN_EXPORT AltNameParser {
public:
    virtual CertIdentifierStatus::Status parse(const X509* certificate) = 0;
    /// xmppAddr, then "_xmpp-server." SRVName, then the DNS rules of verify().
    virtual CertIdentifierStatus::Status verifyXmpp(const std::string& referenceIdentifier) = 0;
    /// The dNSNames (with a one-label wildcard unless in common-criteria mode); the common name only when the
    /// certificate has no dNSName.
    virtual CertIdentifierStatus::Status verify(const std::string& referenceIdentifier) = 0;
    virtual std::vector<std::string> getDnsNames() = 0;
    virtual std::vector<std::string> getSrvNames() = 0;
    virtual std::vector<std::string> getXmppAddresses() = 0;
    virtual std::string getCommonName() = 0;
    virtual ~AltNameParser() = default;
};

/// Builds a fresh parser for each verification. Keeps no state; may be shared between threads.
class VYN_EXPORT AltNameParserFactory {
public:
    /// `ccModeEnabled` turns wildcard matching off.
    virtual std::shared_ptr<AltNameParser> buildAltNameParser(bool ccModeEnabled);
    virtual ~AltNameParserFactory() = default;
};

}  // namespace vyn::cert
