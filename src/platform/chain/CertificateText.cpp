/*
 * Reads URLs, times and issuer relations out of OpenSSL certificates and returns them as plain C++
 * values. Both URL readers decode one extension, pass its names through uriOf and free the decoded
 * structure, so the strings they return are copies that depend on no certificate.
 */
#include "platform/chain/CertificateText.h"

#include <ctime>

#include <openssl/x509v3.h>

#include "vyn/framework/Clock.h"

namespace vyn::platform::chain {

namespace {
std::optional<std::string> uriOf(const GENERAL_NAME* name) {
    if (name == nullptr || name->type != GEN_URI || name->d.uniformResourceIdentifier == nullptr) {
        return std::nullopt;
    }
    const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
    std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                     static_cast<std::size_t>(ASN1_STRING_length(uri)));
    // An ASN.1 string carries its length and may hold a zero byte; code that reads it as a C
    // string would see a shorter URL than the certificate names.
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return text;
}
}  // namespace

std::vector<std::string> accessLocations(X509* certificate, int method) {
    std::vector<std::string> locations;
    auto* access =
        static_cast<AUTHORITY_INFO_ACCESS*>(X509_get_ext_d2i(certificate, NID_info_access, nullptr, nullptr));
    // Null covers an absent extension as well as one that cannot be decoded; both give an empty
    // list.
    if (access == nullptr) {
        return locations;
    }
    for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(access); ++i) {
        const ACCESS_DESCRIPTION* description = sk_ACCESS_DESCRIPTION_value(access, i);
        if (OBJ_obj2nid(description->method) == method) {
            if (auto uri = uriOf(description->location)) {
                locations.push_back(std::move(*uri));
            }
        }
    }
    AUTHORITY_INFO_ACCESS_free(access);
    return locations;
}

std::vector<std::string> crlLocations(X509* certificate) {
    std::vector<std::string> locations;
    auto* points =
        static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(certificate, NID_crl_distribution_points, nullptr, nullptr));
    if (points == nullptr) {
        return locations;
    }
    for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
        const DIST_POINT* point = sk_DIST_POINT_value(points, i);
        // The name is a union, so its type must be tested before fullname is read.
        if (point->distpoint == nullptr || point->distpoint->type != 0) {
            continue;  // only full names locate a CRL
        }
        const GENERAL_NAMES* names = point->distpoint->name.fullname;
        for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
            if (auto uri = uriOf(sk_GENERAL_NAME_value(names, j))) {
                locations.push_back(std::move(*uri));
            }
        }
    }
    CRL_DIST_POINTS_free(points);
    return locations;
}

std::time_t wallNowSeconds() {
    return std::chrono::system_clock::to_time_t(Clock::wallNow());
}

std::optional<std::chrono::system_clock::time_point> toTimePoint(const ASN1_TIME* time) {
    std::tm parts{};
    // OpenSSL takes a null time to mean the current time, hence the separate test.
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        return std::nullopt;
    }
    // The parts are in UTC; mktime would read them as local time and shift the result by the
    // zone's offset.
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

bool issuedBy(X509* certificate, X509* issuer) {
    if (X509_cmp(certificate, issuer) == 0) {
        return true;
    }
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    // X509_check_issued compares names and key identifiers but proves no signature, so X509_verify
    // must also return 1; its 0 and negative results both count as not issued.
    return key != nullptr && X509_check_issued(issuer, certificate) == X509_V_OK && X509_verify(certificate, key) == 1;
}

}  // namespace vyn::platform::chain
