#pragma once

#include <string>

namespace vyn::netutils {

/// The TLS server name that a request presents when its host lies outside the edge domain.
///
/// Holds one process-wide value, the edge domain, which the edge state sets when it is built and whenever its domain
/// is set again. Safe on any thread: a reader sees the old domain or the new one, whole.
class SNIUtil {
public:
    SNIUtil() = delete;

    static void setEdgeDomain(const std::string& edgeDomain);

    /// The host itself when its last two labels match the edge domain's (letter case aside); otherwise its first
    /// label in the edge domain. Empty when there is no answer: an empty host or domain, or a host without a dot.
    static std::string getServerNameForSNI(const std::string& host);

    /// Whether the host's last two labels match those of the edge domain, letter case aside.
    static bool isMatchedWithEdgeDomain(const std::string& host);
};

}  // namespace vyn::netutils
