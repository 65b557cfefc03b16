#pragma once

#include <string>
#include <vector>

#include "vyn/framework/Export.h"

// OpenSSL's own names for its types, declared again so that this header needs none of OpenSSL's.
using X509_STORE_CTX = struct x509_store_ctx_st;
using X509 = struct x509_st;

namespace vyn::http {

/// What the TLS verification callback asks about the server's certificate during each handshake.
///
/// Called on the thread that runs the transfer, inside libcurl's handshake; an implementation may block there (to
/// ask the user, for instance) and so holds the transfer up for that long. `true` accepts the certificate, `false`
/// makes the handshake fail.
class VYN_EXPORT CertVerifier {
public:
    CertVerifier() = default;
    virtual ~CertVerifier();

    virtual bool verifyCertificate(X509_STORE_CTX* context, const std::string& sniMandatoryIdentifier,
                                   const std::string& mandatoryIdentifier,
                                   const std::vector<std::string>& referenceIdentifiers,
                                   const std::string& identifierToDisplay) = 0;
    virtual bool verifyCertificate(X509_STORE_CTX* context, const std::string& sniMandatoryIdentifier,
                                   const std::string& mandatoryIdentifier,
                                   const std::vector<std::string>& referenceIdentifiers) = 0;
    virtual bool verifyCertificate(X509_STORE_CTX* context, const std::string& mandatoryIdentifier,
                                   const std::vector<std::string>& referenceIdentifiers,
                                   const std::string& identifierToDisplay) = 0;
    virtual bool verifyCertificate(X509_STORE_CTX* context, const std::vector<std::string>& referenceIdentifiers,
                                   const std::string& identifierToDisplay) = 0;
    virtual bool verifyCertificate(X509_STORE_CTX* context, const std::string& mandatoryIdentifier,
                                   const std::vector<std::string>& referenceIdentifiers) = 0;
    virtual bool verifyCertificate(X509_STORE_CTX* context, const std::vector<std::string>& referenceIdentifiers) = 0;
    virtual bool verifyCertificate(X509_STORE_CTX* context, const std::string& referenceIdentifier,
                                   const std::string& identifierToDisplay) = 0;
    virtual bool verifyCertificate(X509_STORE_CTX* context, const std::string& referenceIdentifier) = 0;

    virtual bool verifyCertificate(X509* certificate, const std::string& sniMandatoryIdentifier,
                                   const std::string& mandatoryIdentifier,
                                   const std::vector<std::string>& referenceIdentifiers,
                                   const std::string& identifierToDisplay) = 0;
    virtual bool verifyCertificate(X509* certificate, const std::string& sniMandatoryIdentifier,
                                   const std::string& mandatoryIdentifier,
                                   const std::vector<std::string>& referenceIdentifiers) = 0;
    virtual bool verifyCertificate(X509* certificate, const std::string& mandatoryIdentifier,
                                   const std::vector<std::string>& referenceIdentifiers,
                                   const std::string& identifierToDisplay) = 0;
    virtual bool verifyCertificate(X509* certificate, const std::vector<std::string>& referenceIdentifiers,
                                   const std::string& identifierToDisplay) = 0;
    virtual bool verifyCertificate(X509* certificate, const std::string& mandatoryIdentifier,
                                   const std::vector<std::string>& referenceIdentifiers) = 0;
    virtual bool verifyCertificate(X509* certificate, const std::vector<std::string>& referenceIdentifiers) = 0;
    virtual bool verifyCertificate(X509* certificate, const std::string& referenceIdentifier,
                                   const std::string& identifierToDisplay) = 0;
    virtual bool verifyCertificate(X509* certificate, const std::string& referenceIdentifier) = 0;
};

}  // namespace vyn::http
