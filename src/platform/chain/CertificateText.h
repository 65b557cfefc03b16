#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <openssl/x509.h>

/// Small readers of certificate fields that the chain engine shares.
namespace vyn::platform::chain {

/// The URIs of the authority-information-access entries of this method (NID_ad_OCSP, NID_ad_ca_issuers).
std::vector<std::string> accessLocations(X509* certificate, int method);
/// The full-name URIs of the CRL distribution points.
std::vector<std::string> crlLocations(X509* certificate);

/// Now, by the process clock.
std::time_t wallNowSeconds();
std::optional<std::chrono::system_clock::time_point> toTimePoint(const ASN1_TIME* time);

/// True when `signer` is `issuer` itself, or a certificate that `issuer` signed.
bool issuedBy(X509* certificate, X509* issuer);

}  // namespace vyn::platform::chain
