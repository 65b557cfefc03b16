#pragma once

#include <string>
#include <vector>

#include "vyn/framework/Export.h"

namespace vyn::http {

/// Takes URLs, and strings that hold a host, apart by searching for delimiters. No URL grammar is parsed: nothing
/// is percent-decoded, case-folded or defaulted, and user information is not recognised. Callers compare the results
/// with one another, so the cut points are the contract:
///
/// - the host start of a URL is just after its first "://", or 0 without one;
/// - the host start of a host string is two characters after its first '/' (taken for the "//" of a scheme), or 0.
///
/// Malformed input gives the empty value: "", port 0 or false. Every function except encodeForHttp and
/// getProxyFromList logs the warning "url is empty" for an empty input. Stateless; safe on any thread.
class VYN_EXPORT HttpUtils {
public:
    /// The text before the first "://", case kept; "" when there is none or it starts the URL.
    static std::string extractProtocolFromHttpUrl(const std::string& url);

    /// From the host start to the first '/' or ':', or for an IPv6 literal the text inside the brackets.
    static std::string extractHostFromHttpUrl(const std::string& url);

    /// The decimal number after the host's ':' and before any path, as written (no range check); 0 when there is
    /// no explicit port or it is unreadable.
    static unsigned int extractPortFromHttpUrl(const std::string& url);

    /// Path, query and fragment from the first '/' after the host start; "" without one.
    static std::string extractRequestFromHttpUrl(const std::string& url);

    /// Scheme, "//" and authority: up to the first '/' after the first "//"; "" without a "//".
    static std::string extractBaseUrlFromHttpUrl(const std::string& url);

    /// The text after the last '/', query included; "" when the URL ends with '/'.
    static std::string extractFilenameFromHttpUrl(const std::string& url);

    /// The host without its first label, when what remains holds a letter; "" otherwise (no '.' or an address).
    static std::string extractFullDomainFromHttpUrl(const std::string& url);

    /// From the host start of a host string to its first '/' or ':'.
    static std::string extractFqdnFromStr(const std::string& str);

    /// The first label of the host of a host string, or the whole host when it is a numeric IP address.
    static std::string extractHostnameFromStr(const std::string& str);

    /// Whether the URL's host, with or without brackets, is a numeric IPv6 address.
    static bool checkUrlForIpV6(const std::string& url);

    /// Spaces and bytes from 0x80 written as "%XX" (upper-case hexadecimal); everything else, '%' included, as is.
    static std::string encodeForHttp(const std::string& text);

    /// The entry of a system proxy list that serves `scheme` ("http" when empty). An entry is an optional
    /// "scheme=", then an optional "scheme://", then the server and port; a value with its own scheme keeps it.
    /// Schemes are compared exactly, case included. "" when no entry serves the scheme.
    static std::string getProxyFromList(const std::string& scheme, const std::vector<std::string>& proxies);
};

}  // namespace vyn::http
