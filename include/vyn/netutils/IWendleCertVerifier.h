#pragma once

#include <string>
#include <vector>

#include "vyn/cert/OpenSslTypes.h"
#include "vyn/framework/Export.h"

/// The host product's certificate verifier: true accepts the certificate. Runs on the caller's thread and may block
/// while the user is asked about an invalid certificate.
class VYN_EXPORT IWendleCertVerifier {
public:
    virtual ~IWendleCertVerifier();
    virtual bool verifyCertificateChain(const X509_STORE_CTX* chain,
                                        const std::vector<std::string>& referenceIdentifiers,
                                        const std::string& identifierToDisplay) = 0;
    virtual bool verifyCertificate(const X509* certificate, const std::string& referenceIdentifier) = 0;
};
