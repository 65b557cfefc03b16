#pragma once

#include <string>
#include <vector>

#include <openssl/x509v3.h>

#include "vyn/cert/AltNameParser.h"

namespace vyn::cert {

class AltNameParserImpl : public AltNameParser {
public:
    AltNameParserImpl() = default;
    AltNameParserImpl(const std::vector<std::string>& dnsNames, const std::vector<std::string>& srvNames,
                      const std::vector<std::string>& xmppAddrs, const std::string& commonName);
    explicit AltNameParserImpl(bool ccModeEnabled);

    CertIdentifierStatus::Status parse(const X509* certificate) override;
    CertIdentifierStatus::Status verifyXmpp(const std::string& referenceIdentifier) override;
    CertIdentifierStatus::Status verify(const std::string& referenceIdentifier) override;
    std::vector<std::string> getDnsNames() override { return _dnsNames; }
    std::vector<std::string> getSrvNames() override { return _srvNames; }
    std::vector<std::string> getXmppAddresses() override { return _xmppAddrs; }
    std::string getCommonName() override { return _commonName; }

    /// The part after the first ".", or "" when there is none or the "." ends the domain.
    static std::string getParentDomain(const std::string& domain);
    /// A leading "*." in `pattern` stands for exactly one whole left-most label of `referenceIdentifier`. The rest
    /// of the pattern must be a host name that is not an IP address and holds a registrable domain: a wildcard
    /// directly beneath a public suffix ("*.com", "*.co.uk") or a single label ("*.example") matches nothing.
    static CertIdentifierStatus::Status matchWildcard(const std::string& referenceIdentifier,
                                                      const std::string& pattern);
    /// Each reads a name as its bytes stand and drops one that holds a NUL byte, so that it can never match.
    static void parseDNSField(const GENERAL_NAME* name, std::vector<std::string>& dnsNames);
    static void parseOtherNameField(const GENERAL_NAME* name, std::vector<std::string>& srvNames,
                                    std::vector<std::string>& xmppAddrs);
    static void parseSubjectCNField(const X509* certificate, std::string& commonName);

private:
    void parseSubjectAltNames(const X509* certificate);
    CertIdentifierStatus::Status checkIdentityInfoIsAvailable() const;

    std::vector<std::string> _dnsNames;
    std::vector<std::string> _srvNames;
    std::vector<std::string> _xmppAddrs;
    std::string _commonName;
    bool _ccModeEnabled = false;
};

}  // namespace vyn::cert
