#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace vyn::platform::proxy {

/// What a proxy auto-configuration script may take of the machine for one evaluation.
struct ScriptLimits {
    /// From the start of the helper program to its answer; it is killed then.
    std::chrono::milliseconds deadline{5000};
    /// The script engine's heap.
    std::size_t memoryBytes = std::size_t{64} * 1024 * 1024;
};

/// Runs proxy auto-configuration scripts. A script is fetched directly (never through a proxy), over HTTP or HTTPS
/// with the peer verified against the host's trust file or the system's store, within a few seconds and a size
/// bound, and kept briefly so that the look-ups of one burst of requests fetch it once. It is evaluated in a helper
/// program of its own, so that an endless, crashing or greedy script costs a child process and not the host.
///
/// Every call blocks its thread for the fetch and the evaluation; safe on any thread.
class ProxyScript {
public:
    /// What the script at `scriptUrl` answers for `url`, e.g. "PROXY a:3128; DIRECT"; nothing when it cannot be
    /// fetched or run. An "https" URL is shown to the script as its scheme and authority alone: its path and query
    /// may hold secrets, and the script came from the network.
    static std::optional<std::string> findProxyForUrl(const std::string& scriptUrl, const std::string& url,
                                                      const ScriptLimits& limits = {});

    /// The proxies of a script's answer, "host:port" entries joined by ';', in their order up to the first DIRECT;
    /// empty when the answer says to go directly. Entries of protocols other than HTTP are skipped.
    static std::string proxiesOfAnswer(const std::string& answer);

    /// Evaluates `script` for `url` and `host` in the helper program; nothing when it fails, runs past its deadline
    /// or answers more than 64 KiB or anything but printable ASCII. A failing script's own error text is logged.
    static std::optional<std::string> evaluate(const std::string& script, const std::string& url,
                                               const std::string& host, const ScriptLimits& limits);

    /// Where the helper program is: beside the library in a build tree, or under the installed prefix's libexec.
    static std::string helperPath();
    /// Replaces the helper's path for programs that carry the library's code themselves (tests); empty restores it.
    static void setHelperPath(const std::string& path);

    /// Forgets the script kept from the last fetch.
    static void forgetScripts();
};

}  // namespace vyn::platform::proxy
