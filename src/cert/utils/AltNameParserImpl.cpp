/*
 * Reads the names a certificate carries through OpenSSL and compares them with the identifier a
 * caller expects to reach. parse() fills the DNS, SRV, XMPP and common name fields, which verify()
 * and verifyXmpp() then search, so parsing, or the constructor that takes names, has to come
 * first. verifyXmpp() tries the XMPP and SRV names and falls back to verify(). verify() uses the
 * common name just when there are no DNS names. Names are kept as raw bytes, and the helpers at
 * the top decide what counts as a usable name, an equal name or an acceptable wildcard.
 */
#include "cert/utils/AltNameParserImpl.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <libpsl.h>

#include "common/text/TextUtils.h"
#include "framework/util/Ascii.h"
#include "framework/util/CHandle.h"
#include "platform/logger/Log.h"

namespace vyn::cert {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert.utils");

// Kept in dotted form because parseOtherNameField() compares them with the numeric text that
// OBJ_obj2txt produces.
constexpr std::string_view kSrvNameOid = "1.3.6.1.5.5.7.8.7";
constexpr std::string_view kXmppAddrOid = "1.3.6.1.5.5.7.8.5";
constexpr std::string_view kXmppServerPrefix = "_xmpp-server.";
// The DNS limits for one label and for a whole name written without its trailing dot.
constexpr std::size_t kMaxLabelLength = 63;
constexpr std::size_t kMaxHostNameLength = 253;

using GeneralNamesPtr = CHandle<GENERAL_NAMES, GENERAL_NAMES_free>;

using vyn::log::pii;

/// An empty name, or one that holds a NUL byte, never matches, whichever side it comes from.
bool namesEqual(const std::string& a, const std::string& b) {
    // Testing `a` alone for emptiness is enough, as an empty `b` cannot equal a non-empty `a`.
    // verify() relies on this when it turns an unusable reference into "".
    return !a.empty() && a.find('\0') == std::string::npos && b.find('\0') == std::string::npos &&
           edge::caseInsensitiveEquals(a, b);
}

// ASN1_TYPE holds a union, so its asn1_string member may be read only once the type is known to be
// a string. No conversion follows: ASCII text in a BMPSTRING has a zero byte in each character, so
// readName() drops it.
bool isCharacterString(int type) {
    switch (type) {
        case V_ASN1_UTF8STRING:
        case V_ASN1_IA5STRING:
        case V_ASN1_PRINTABLESTRING:
        case V_ASN1_VISIBLESTRING:
        case V_ASN1_T61STRING:
        case V_ASN1_VIDEOTEXSTRING:
        case V_ASN1_GRAPHICSTRING:
        case V_ASN1_GENERALSTRING:
        case V_ASN1_NUMERICSTRING:
        case V_ASN1_UNIVERSALSTRING:
        case V_ASN1_BMPSTRING:
            return true;
        default:
            return false;
    }
}

/// True when the text after a wildcard's "*." reads as an IPv4 address (or holds a ":"), so that the wildcard
/// would stand for part of an address.
bool looksLikeIpAddress(const std::string& rest) {
    // Counts the current run of digits and starts again at each dot. "2.3.4" runs through to the
    // end and gives true, so "*.2.3.4" is refused; "2.example.com" stops at the "e" and gives
    // false.
    int digits = 0;
    for (char c : rest) {
        if (c == ':') {
            return true;
        }
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && digits >= 1 && digits <= 3) {
            digits = 0;
        } else {
            return false;
        }
    }
    return true;
}

/// Labels of ASCII letters, digits, '-' and '_', none empty and none longer than a DNS label may be. A name with a
/// '*', a blank, a colon or a byte beyond ASCII is no host name, and neither is "" or ".".
bool isHostName(std::string_view name) {
    if (name.empty() || name.size() > kMaxHostNameLength) {
        return false;
    }
    std::size_t labelLength = 0;
    for (const char c : name) {
        if (c == '.') {
            if (labelLength == 0) {
                return false;
            }
            labelLength = 0;
        } else if (ascii::isAlnum(c) || c == '-' || c == '_') {
            // Counts before comparing, so a label of 63 characters passes and the 64th fails.
            if (++labelLength > kMaxLabelLength) {
                return false;
            }
        } else {
            return false;
        }
    }
    // A name that ends in a dot leaves the count at 0 and fails, which is why referenceName()
    // removes that dot first.
    return labelLength > 0;
}

// The buffer has the size of an IPv6 address, which also has room for the shorter IPv4 one.
// inet_pton returns 1 only when the text parsed.
bool isIpLiteral(const std::string& text) {
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

/// The name a reference identifier asks for: an absolute name's trailing dot does not count. Nothing when the
/// identifier is neither a host name nor an IP address, so that it matches no name of any certificate.
std::optional<std::string> referenceName(const std::string& referenceIdentifier) {
    std::string name = referenceIdentifier;
    // Takes off one dot and no more: "example.com." becomes "example.com", while "example.com.."
    // keeps a dot and is refused below.
    if (name.ends_with('.')) {
        name.pop_back();
    }
    // IPv4 text already passes as a host name, being digits and dots. The second test lets IPv6
    // through, whose colons isHostName() rejects.
    if (!isHostName(name) && !isIpLiteral(name)) {
        return std::nullopt;
    }
    return name;
}

const psl_ctx_t* publicSuffixes() {
    // Chosen once, on first use, and kept for the life of the process. psl_latest is the fallback
    // for a libpsl without a built-in list; if that gives null too, the null is kept and not tried
    // again.
    static const psl_ctx_t* const suffixes = psl_builtin() ? psl_builtin() : psl_latest(nullptr);
    return suffixes;
}

/// True when a wildcard right beneath `domain` would name hosts of more than one owner: `domain` is a single label or
/// a public suffix of the domain name system itself. A registry's private suffixes ("github.io") are their owner's,
/// and so are its wildcards. Without a suffix list, no wildcard is trusted.
bool isTooBroadForWildcard(const std::string& domain) {
    // The null test has to come before the libpsl call. With PSL_TYPE_ICANN, "co.uk" counts as too
    // broad but "github.io" does not; "com" is already caught for having no dot.
    const psl_ctx_t* suffixes = publicSuffixes();
    return domain.find('.') == std::string::npos || suffixes == nullptr ||
           psl_is_public_suffix2(suffixes, ascii::toLower(domain).c_str(), PSL_TYPE_ICANN) != 0;
}

// `name` is written only when true is returned. A zero length gives true with an empty name, which
// namesEqual() later refuses to match.
bool readName(const ASN1_STRING* text, std::string& name) {
    if (text == nullptr) {
        return false;
    }
    const unsigned char* data = ASN1_STRING_get0_data(text);
    const int length = ASN1_STRING_length(text);
    if (data == nullptr || length < 0) {
        return false;
    }
    // The length comes from ASN.1, so the data may hold a NUL that C string functions would take
    // for the end: "a.com\0.b.com" would read as "a.com".
    if (std::memchr(data, '\0', static_cast<size_t>(length)) != nullptr) {
        return false;
    }
    name.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return true;
}

}  // namespace

std::string AltNameParserImpl::getParentDomain(const std::string& domain) {
    const auto dot = domain.find('.');
    if (dot != std::string::npos && dot + 1 < domain.size()) {
        std::string parent = domain.substr(dot + 1);
        VYN_LOG_DEBUG(kLogger) << "Found parent domain '" << pii(parent) << "' for domain '" << pii(domain) << "'";
        return parent;
    }
    VYN_LOG_WARNING(kLogger) << "Did not find parent domain for domain '" << pii(domain) << "'";
    return "";
}

CertIdentifierStatus::Status AltNameParserImpl::matchWildcard(const std::string& referenceIdentifier,
                                                              const std::string& pattern) {
    // rfind with position 0 looks at the start alone, so a "*" elsewhere, as in "w*.example.com",
    // is no wildcard.
    if (pattern.rfind("*.", 0) != 0) {
        return CertIdentifierStatus::NO_MATCH_FOUND;
    }
    const std::string rest = pattern.substr(2);
    // isTooBroadForWildcard() comes last, so the suffix lookup sees nothing but well-formed host
    // names.
    if (looksLikeIpAddress(rest) || !isHostName(rest) || isTooBroadForWildcard(rest)) {
        return CertIdentifierStatus::NO_MATCH_FOUND;
    }
    const auto reference = referenceName(referenceIdentifier);
    if (!reference || isIpLiteral(*reference)) {
        return CertIdentifierStatus::NO_MATCH_FOUND;
    }
    const std::string patternParent = getParentDomain(pattern);
    const std::string referenceParent = getParentDomain(*reference);
    if (!patternParent.empty() && !referenceParent.empty() && namesEqual(patternParent, referenceParent)) {
        return CertIdentifierStatus::SUCCESS;
    }
    return CertIdentifierStatus::NO_MATCH_FOUND;
}

// The caller must have checked that the type is GEN_DNS, because `d` is a union and another type
// would be read through the wrong member.
void AltNameParserImpl::parseDNSField(const GENERAL_NAME* name, std::vector<std::string>& dnsNames) {
    std::string dnsName;
    if (readName(name->d.dNSName, dnsName)) {
        VYN_LOG_DEBUG(kLogger) << "parsed dnsName : " << pii(dnsName);
        dnsNames.push_back(std::move(dnsName));
    }
}

void AltNameParserImpl::parseOtherNameField(const GENERAL_NAME* name, std::vector<std::string>& srvNames,
                                            std::vector<std::string>& xmppAddrs) {
    const OTHERNAME* otherName = name->d.otherName;
    if (otherName == nullptr || otherName->type_id == nullptr) {
        return;
    }
    // The first call, without a buffer, just measures. The final argument 1 asks for digits even
    // when OpenSSL knows a name for the OID. "1.3.6.1.5.5.7.8.7" gives 17, so the buffer below
    // gets 18 bytes to hold the closing NUL.
    const int oidLength = OBJ_obj2txt(nullptr, 0, otherName->type_id, 1);
    if (oidLength <= 0) {
        return;
    }
    std::string oidBuffer(static_cast<size_t>(oidLength) + 1, '\0');
    const int written = OBJ_obj2txt(oidBuffer.data(), oidLength + 1, otherName->type_id, 1);
    if (written != oidLength || std::strlen(oidBuffer.c_str()) != static_cast<size_t>(oidLength)) {
        return;
    }
    // Cuts off the closing NUL, which would otherwise count as a character and make both OID
    // comparisons fail.
    const std::string oid = oidBuffer.substr(0, static_cast<size_t>(oidLength));

    // The value is whatever ASN.1 the issuer put there; only a character string is a name.
    const ASN1_TYPE* value = otherName->value;
    std::string text;
    if (value == nullptr || !isCharacterString(value->type) || !readName(value->value.asn1_string, text)) {
        return;
    }
    if (oid == kSrvNameOid) {
        VYN_LOG_DEBUG(kLogger) << "parsed SRVName : " << pii(text);
        srvNames.push_back(std::move(text));
    } else if (oid == kXmppAddrOid) {
        VYN_LOG_DEBUG(kLogger) << "parsed xmppAddr : " << pii(text);
        xmppAddrs.push_back(std::move(text));
    } else {
        VYN_LOG_DEBUG(kLogger) << "ignoring OID : " << oid << " value : " << pii(text);
    }
}

void AltNameParserImpl::parseSubjectCNField(const X509* certificate, std::string& commonName) {
    const X509_NAME* subject = X509_get_subject_name(certificate);
    if (subject == nullptr) {
        VYN_LOG_WARNING(kLogger) << "subject is NULL";
        return;
    }
    // The search starts before the first entry, so the first common name is the one used when the
    // subject has several. Without one, commonName is left as it was.
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0) {
        return;
    }
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, index);
    std::string name;
    if (entry != nullptr && readName(X509_NAME_ENTRY_get_data(entry), name)) {
        commonName = std::move(name);
        VYN_LOG_DEBUG(kLogger) << "Subject CN field: '" << pii(commonName) << "'";
    }
}

// Allows verify() to run without a certificate. Wildcards are allowed, as _ccModeEnabled keeps its
// default of false.
AltNameParserImpl::AltNameParserImpl(const std::vector<std::string>& dnsNames, const std::vector<std::string>& srvNames,
                                     const std::vector<std::string>& xmppAddrs, const std::string& commonName)
    : _dnsNames(dnsNames), _srvNames(srvNames), _xmppAddrs(xmppAddrs), _commonName(commonName) {}

// With the flag set, verify() skips its wildcard comparisons and accepts equal names alone.
AltNameParserImpl::AltNameParserImpl(bool ccModeEnabled) : _ccModeEnabled(ccModeEnabled) {}

CertIdentifierStatus::Status AltNameParserImpl::parse(const X509* certificate) {
    VYN_LOG_DEBUG(kLogger) << "parsing a leaf cert";
    if (certificate == nullptr) {
        VYN_LOG_ERROR(kLogger) << "invalid argument, cert is NULL";
        return CertIdentifierStatus::INTERNAL_ERROR;
    }
    parseSubjectCNField(certificate, _commonName);
    // A missing or unreadable extension is logged but not reported, so a certificate with just a
    // common name still gives SUCCESS. Names are appended to the lists, so a parser should serve
    // one certificate.
    parseSubjectAltNames(certificate);
    return checkIdentityInfoIsAvailable();
}

void AltNameParserImpl::parseSubjectAltNames(const X509* certificate) {
    const int index = X509_get_ext_by_NID(certificate, NID_subject_alt_name, -1);
    if (index < 0) {
        VYN_LOG_WARNING(kLogger) << "SubjectAltName extension not found";
        return;
    }
    X509_EXTENSION* extension = X509_get_ext(certificate, index);
    if (extension == nullptr) {
        VYN_LOG_ERROR(kLogger) << "failed to get extension using API";
        return;
    }
    if (X509V3_EXT_get(extension) == nullptr) {
        VYN_LOG_ERROR(kLogger) << "failed to get extension methods using API";
        return;
    }
    // X509V3_EXT_d2i allocates the decoded list and the handle frees it on return. The entries
    // read in the loop belong to that list, so the field parsers copy the text out.
    GeneralNamesPtr names(static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(extension)));
    if (names == nullptr) {
        VYN_LOG_ERROR(kLogger) << "failed to get GENERAL_NAMES structure";
        return;
    }
    const int count = sk_GENERAL_NAME_num(names.get());
    VYN_LOG_INFO(kLogger) << "number of Subject Alt Name fields : " << count;
    for (int i = 0; i < count; ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        if (name == nullptr) {
            VYN_LOG_WARNING(kLogger) << "failed to read GENERAL_NAME from field index : " << i;
        } else if (name->type == GEN_DNS) {
            parseDNSField(name, _dnsNames);
        } else if (name->type == GEN_OTHERNAME) {
            parseOtherNameField(name, _srvNames, _xmppAddrs);
        } else {
            VYN_LOG_DEBUG(kLogger) << "ignoring field with type : " << name->type;
        }
    }
}

CertIdentifierStatus::Status AltNameParserImpl::checkIdentityInfoIsAvailable() const {
    if (_dnsNames.empty() && _srvNames.empty() && _xmppAddrs.empty() && _commonName.empty()) {
        VYN_LOG_INFO(kLogger) << "No Identity information available";
        return CertIdentifierStatus::NO_IDENTITY_INFO_IN_CERT;
    }
    return CertIdentifierStatus::SUCCESS;
}

CertIdentifierStatus::Status AltNameParserImpl::verify(const std::string& referenceIdentifier) {
    // An identifier that is neither host name nor address becomes "", which namesEqual() never
    // matches; matchWildcard() rejects it by the same referenceName() check.
    const std::string reference = referenceName(referenceIdentifier).value_or("");
    // One DNS name is enough to rule out the common name. With DNS name "a.example.com" and common
    // name "b.example.com", a reference to "b.example.com" finds no match.
    if (!_dnsNames.empty()) {
        for (size_t i = 0; i < _dnsNames.size(); ++i) {
            if (namesEqual(_dnsNames[i], reference)) {
                VYN_LOG_DEBUG(kLogger) << "Match for '" << pii(referenceIdentifier)
                                       << "' found in dnsNames index: " << i;
                return CertIdentifierStatus::SUCCESS;
            }
            if (!_ccModeEnabled && matchWildcard(referenceIdentifier, _dnsNames[i]) == CertIdentifierStatus::SUCCESS) {
                VYN_LOG_DEBUG(kLogger) << "Wildcard match for '" << pii(referenceIdentifier)
                                       << "' found in dnsNames index: " << i;
                return CertIdentifierStatus::SUCCESS;
            }
        }
    } else if (namesEqual(_commonName, reference)) {
        VYN_LOG_DEBUG(kLogger) << "Match for '" << pii(referenceIdentifier) << "' found in _commonName";
        return CertIdentifierStatus::SUCCESS;
    } else if (!_ccModeEnabled && matchWildcard(referenceIdentifier, _commonName) == CertIdentifierStatus::SUCCESS) {
        VYN_LOG_DEBUG(kLogger) << "Wildcard match for '" << pii(referenceIdentifier) << "' found in _commonName";
        return CertIdentifierStatus::SUCCESS;
    }
    VYN_LOG_ERROR(kLogger) << "No Match Found for '" << pii(referenceIdentifier) << "'";
    return CertIdentifierStatus::NO_MATCH_FOUND;
}

CertIdentifierStatus::Status AltNameParserImpl::verifyXmpp(const std::string& referenceIdentifier) {
    for (size_t i = 0; i < _xmppAddrs.size(); ++i) {
        if (namesEqual(_xmppAddrs[i], referenceIdentifier)) {
            VYN_LOG_DEBUG(kLogger) << "Match for '" << pii(referenceIdentifier) << "' found in _xmppAddrs index: " << i;
            return CertIdentifierStatus::SUCCESS;
        }
    }
    // SRV names carry the service in front of the domain, so "example.com" is looked up as
    // "_xmpp-server.example.com".
    const std::string srvName = std::string(kXmppServerPrefix) + referenceIdentifier;
    for (size_t i = 0; i < _srvNames.size(); ++i) {
        if (namesEqual(_srvNames[i], srvName)) {
            VYN_LOG_DEBUG(kLogger) << "Match for '" << pii(referenceIdentifier) << "' found in _srvNames index: " << i;
            return CertIdentifierStatus::SUCCESS;
        }
    }
    VYN_LOG_DEBUG(kLogger) << "Xmpp match was not found for: '" << pii(referenceIdentifier) << "'";
    // Neither list matched, so the DNS names or the common name decide, including wildcards where
    // they are allowed.
    return verify(referenceIdentifier);
}

std::shared_ptr<AltNameParser> AltNameParserFactory::buildAltNameParser(bool ccModeEnabled) {
    return std::make_shared<AltNameParserImpl>(ccModeEnabled);
}

}  // namespace vyn::cert
