#include "platform/proxy/ProxyScript.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/util/Ascii.h"
#include "framework/util/BoundedBody.h"
#include "framework/util/CHandle.h"
#include "framework/util/ErrnoText.h"
#include "framework/util/FileDescriptor.h"
#include "platform/curl/CurlOption.h"
#include "platform/logger/Log.h"
#include "platform/proxy/UserProxySettings.h"
#include "vyn/framework/Clock.h"
#include "vyn/framework/Mutex.h"
#include "vyn/platform/PlatformSettings.h"

namespace vyn::platform::proxy {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.platform.proxy");

constexpr const char* kHelperName = "vynnetutils-proxyscript";
constexpr std::size_t kMaxScriptBytes = std::size_t{1024} * 1024;
constexpr std::size_t kMaxAnswerBytes = std::size_t{64} * 1024;
// Resolving and connecting get two seconds each, sending and receiving three each.
constexpr long kConnectTimeoutMs = 4000;
constexpr long kTransferTimeoutMs = 10000;
constexpr long kMaxRedirects = 3;
constexpr auto kScriptLifetime = std::chrono::seconds(30);
constexpr const char* kUserAgent = "Tarvo Pellam";

using CurlPtr = CHandle<CURL, curl_easy_cleanup>;
using CurlUrlPtr = CHandle<CURLU, curl_url_cleanup>;

struct KeptScript {
    Mutex mutex;
    std::string url VYN_GUARDED_BY(mutex);
    std::string text VYN_GUARDED_BY(mutex);
    Clock::SteadyTime fetchedAt VYN_GUARDED_BY(mutex){};
    std::string helperPathOverride VYN_GUARDED_BY(mutex);
};

KeptScript& kept() {
    static auto* script = new KeptScript;
    return *script;
}

struct Fetched {
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    std::string body;
};

/// One GET of the script; with `logOn` the server may have the user's own credentials (Kerberos), as a server that
/// asks for a login expects.
Fetched fetchOnce(const std::string& scriptUrl, bool https, bool logOn) {
    Fetched fetched;
    CurlPtr curl(curl_easy_init());
    if (!curl) {
        return fetched;
    }
    CURL* handle = curl.get();
    BoundedBody sink{{}, kMaxScriptBytes};
    const std::string trustFile = PlatformSettings::getTrustFile();
    platform::setCurlOption(handle, CURLOPT_URL, scriptUrl.c_str());
    platform::setCurlOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A script fetched over HTTPS is not to be taken from a plain redirect.
    platform::setCurlOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    platform::setCurlOption(handle, CURLOPT_FOLLOWLOCATION, 1L);
    platform::setCurlOption(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    platform::setCurlOption(handle, CURLOPT_PROXY, "");  // directly, whatever the environment says
    platform::setCurlOption(handle, CURLOPT_NOSIGNAL, 1L);
    platform::setCurlOption(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    platform::setCurlOption(handle, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
    platform::setCurlOption(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxScriptBytes));
    platform::setCurlOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    platform::setCurlOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trustFile.empty()) {
        platform::setCurlOption(handle, CURLOPT_CAINFO, trustFile.c_str());
        platform::setCurlOption(handle, CURLOPT_CAPATH, nullptr);
    }
    platform::setCurlOption(handle, CURLOPT_USERAGENT, kUserAgent);
    if (logOn) {
        platform::setCurlOption(handle, CURLOPT_HTTPAUTH, CURLAUTH_NEGOTIATE);
        platform::setCurlOption(handle, CURLOPT_USERPWD, ":");
    }
    platform::setCurlOption(handle, CURLOPT_WRITEFUNCTION, appendToBoundedBody);
    platform::setCurlOption(handle, CURLOPT_WRITEDATA, &sink);
    fetched.code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &fetched.status);
    fetched.body = std::move(sink.body);
    return fetched;
}

std::optional<std::string> fetchScript(const std::string& scriptUrl) {
    const bool https = ascii::istartsWith(scriptUrl, "https://");
    if (!https && !ascii::istartsWith(scriptUrl, "http://")) {
        VYN_LOG_WARNING(kLogger) << "A proxy script is fetched over HTTP or HTTPS only, not from "
                                 << log::pii(maskUrlPassword(scriptUrl));
        return std::nullopt;
    }
    Fetched fetched = fetchOnce(scriptUrl, https, false);
    if (fetched.code == CURLE_OK && fetched.status == 401) {
        VYN_LOG_DEBUG(kLogger) << "The proxy script's server asks for a login; asking once more with the user's own";
        fetched = fetchOnce(scriptUrl, https, true);
    }
    if (fetched.code != CURLE_OK || fetched.status != 200) {
        VYN_LOG_ERROR(kLogger) << "Fetching the proxy script " << log::pii(maskUrlPassword(scriptUrl))
                               << " failed: " << curl_easy_strerror(fetched.code) << ", status " << fetched.status;
        return std::nullopt;
    }
    return std::move(fetched.body);
}

std::optional<std::string> script(const std::string& scriptUrl) {
    auto& keep = kept();
    {
        ScopedLock lock(keep.mutex);
        if (keep.url == scriptUrl && Clock::steadyNow() - keep.fetchedAt < kScriptLifetime) {
            return keep.text;
        }
    }
    auto text = fetchScript(scriptUrl);
    if (text) {
        ScopedLock lock(keep.mutex);
        keep.url = scriptUrl;
        keep.text = *text;
        keep.fetchedAt = Clock::steadyNow();
    }
    return text;
}

/// The URL and host as the script sees them; nothing when libcurl cannot parse the URL.
std::optional<std::pair<std::string, std::string>> scriptView(const std::string& url) {
    CurlUrlPtr parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                                CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    const auto part = [&parsed](CURLUPart which) {
        char* value = nullptr;
        std::string text;
        if (curl_url_get(parsed.get(), which, &value, 0) == CURLUE_OK && value) {
            text = value;
        }
        curl_free(value);
        return text;
    };
    std::string host = part(CURLUPART_HOST);
    const std::string scheme = part(CURLUPART_SCHEME);
    std::string shown = url;
    if (ascii::iequals(scheme, "https")) {
        const std::string port = part(CURLUPART_PORT);
        shown = "https://" + host + (port.empty() ? "" : ":" + port) + "/";
    }
    if (host.size() > 1 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty() || shown.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        return std::nullopt;
    }
    return std::make_pair(std::move(shown), std::move(host));
}

/// Finds the helper relative to the file that holds this code: the installed prefix's libexec when that file sits in
/// the installed library directory, the same directory otherwise.
std::string locateHelper() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&locateHelper), &info) == 0 || !info.dli_fname) {
        return kHelperName;
    }
    char resolved[PATH_MAX];
    std::string library = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    std::string directory = library.substr(0, library.rfind('/'));
    const std::string libdir = std::string("/") + VYN_INSTALL_LIBDIR;
    if (directory.size() > libdir.size() && directory.ends_with(libdir)) {
        const std::string prefix = directory.substr(0, directory.size() - libdir.size());
        std::string installed = prefix + "/" + VYN_INSTALL_LIBEXECDIR + "/" + kHelperName;
        if (access(installed.c_str(), X_OK) == 0) {
            return installed;
        }
    }
    return directory + "/" + kHelperName;
}

/// The helper's process; killed and reaped when it goes out of scope, unless it was reaped before.
class Helper {
public:
    Helper() = default;
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    ~Helper() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
    }

    bool start(const std::string& path, const std::string& memoryLimit, int childFd) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, childFd, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, childFd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t defaults;
        sigfillset(&defaults);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<std::string> environment;
        // The script's dates are local time; nothing else of the host's environment is the script's business.
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the library never changes the environment, and reads may overlap.
        if (const char* tz = std::getenv("TZ")) {
            environment.push_back(std::string("TZ=") + tz);
        }
        std::vector<char*> envp;
        envp.reserve(environment.size() + 1);
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = path;
        std::string limit = memoryLimit;
        char* argv[] = {program.data(), limit.data(), nullptr};
        const int error = posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv, envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            pid_ = -1;
            VYN_LOG_ERROR(kLogger) << "The proxy script helper " << path << " cannot be started: " << errnoText(error);
            return false;
        }
        return true;
    }

    /// The wait status; nothing when the process could not be reaped (a host that ignores SIGCHLD).
    std::optional<int> wait() {
        int status = 0;
        pid_t reaped;
        do {
            reaped = waitpid(pid_, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        pid_ = -1;
        return reaped > 0 ? std::optional<int>(status) : std::nullopt;
    }

private:
    pid_t pid_ = -1;
};

enum class Conversation { kClosed, kPastDeadline, kTooLong, kBroken };

/// Hands the input to the helper and collects its answer until it closes its end.
Conversation converse(int fd, const std::string& input, std::string& output, Clock::SteadyTime deadline) {
    std::size_t written = 0;
    bool writing = true;
    for (;;) {
        if (writing && written == input.size()) {
            shutdown(fd, SHUT_WR);
            writing = false;
        }
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::steadyNow()).count();
        if (remaining <= 0) {
            return Conversation::kPastDeadline;
        }
        pollfd entry{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(remaining, INT_MAX)));
        if (ready < 0 && errno != EINTR) {
            return Conversation::kBroken;
        }
        if (ready <= 0) {
            continue;
        }
        if (writing && (entry.revents & POLLOUT)) {
            const ssize_t sent = send(fd, input.data() + written, input.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                writing = false;  // the helper is gone; its exit status tells why
            } else if (sent > 0) {
                written += static_cast<std::size_t>(sent);
            }
        }
        if (entry.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                return Conversation::kClosed;
            }
            if (got > 0) {
                if (output.size() + static_cast<std::size_t>(got) > kMaxAnswerBytes) {
                    return Conversation::kTooLong;
                }
                output.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
}

/// A proxy name, and anything else an answer may carry, is printable ASCII.
bool isAsciiText(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= 0x20 && c < 0x7f) || c == '\t'; });
}

/// The script's own error, fit for one log line: printable, and with no more of the request than the filter allows.
std::string errorText(std::string text, const std::string& url, const std::string& host) {
    for (char& c : text) {
        if (c < 0x20 || c >= 0x7f) {
            c = '?';
        }
    }
    const bool namesTheRequest = (!host.empty() && text.find(host) != std::string::npos) ||
                                 (!url.empty() && text.find(url) != std::string::npos);
    return namesTheRequest ? log::pii(text) : text;
}

}  // namespace

std::optional<std::string> ProxyScript::findProxyForUrl(const std::string& scriptUrl, const std::string& url,
                                                        const ScriptLimits& limits) {
    const auto view = scriptView(url);
    if (!view) {
        VYN_LOG_WARNING(kLogger) << "The URL cannot be handed to a proxy script: " << log::pii(maskUrlPassword(url));
        return std::nullopt;
    }
    const auto text = script(scriptUrl);
    if (!text) {
        return std::nullopt;
    }
    return evaluate(*text, view->first, view->second, limits);
}

std::optional<std::string> ProxyScript::evaluate(const std::string& script, const std::string& url,
                                                 const std::string& host, const ScriptLimits& limits) {
    if ((url + host).find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        return std::nullopt;
    }
    const auto deadline = Clock::steadyNow() + limits.deadline;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        VYN_LOG_ERROR(kLogger) << "No socket pair for the proxy script helper: " << errnoText(errno);
        return std::nullopt;
    }
    FileDescriptor ours(pair[0]);
    FileDescriptor theirs(pair[1]);
    Helper helper;
    if (!helper.start(helperPath(), std::to_string(limits.memoryBytes), theirs.get())) {
        return std::nullopt;
    }
    theirs.reset();
    std::string output;
    switch (converse(ours.get(), url + "\n" + host + "\n" + script, output, deadline)) {
        case Conversation::kClosed:
            break;
        case Conversation::kPastDeadline:
            VYN_LOG_ERROR(kLogger) << "The proxy script did not answer within " << limits.deadline.count() << " ms";
            return std::nullopt;
        case Conversation::kTooLong:
            VYN_LOG_ERROR(kLogger) << "The proxy script answered more than " << kMaxAnswerBytes << " bytes";
            return std::nullopt;
        case Conversation::kBroken: {
            const int error = errno;
            VYN_LOG_ERROR(kLogger) << "The proxy script helper cannot be heard: " << errnoText(error);
            return std::nullopt;
        }
    }
    ours.reset();
    const auto status = helper.wait();
    if (status && !(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)) {
        if (WIFSIGNALED(*status)) {
            VYN_LOG_ERROR(kLogger) << "The proxy script helper ended with signal " << WTERMSIG(*status);
        } else if (output.empty()) {
            VYN_LOG_ERROR(kLogger) << "The proxy script failed, status " << WEXITSTATUS(*status);
        } else {
            VYN_LOG_ERROR(kLogger) << "The proxy script failed, status " << WEXITSTATUS(*status) << ": "
                                   << errorText(output, url, host);
        }
        return std::nullopt;
    }
    if (!status && output.empty()) {
        return std::nullopt;
    }
    if (!isAsciiText(output)) {
        VYN_LOG_ERROR(kLogger) << "The proxy script answered something that is not ASCII text";
        return std::nullopt;
    }
    VYN_LOG_DEBUG(kLogger) << "The proxy script answered " << log::pii(output);
    return output;
}

std::string ProxyScript::proxiesOfAnswer(const std::string& answer) {
    std::string proxies;
    std::size_t start = 0;
    while (start < answer.size()) {
        const auto end = std::min(answer.find(';', start), answer.size());
        const std::string_view entry = ascii::trim(std::string_view(answer).substr(start, end - start));
        start = end + 1;
        if (entry.empty()) {
            continue;
        }
        const auto blank = entry.find_first_of(" \t");
        const std::string_view kind = entry.substr(0, blank);
        if (ascii::iequals(kind, "DIRECT")) {
            break;
        }
        if (blank == std::string_view::npos || !(ascii::iequals(kind, "PROXY") || ascii::iequals(kind, "HTTP"))) {
            VYN_LOG_DEBUG(kLogger) << "Skipping the proxy script's entry " << log::pii(entry);
            continue;
        }
        const std::string_view address = ascii::trim(entry.substr(blank));
        if (address.empty() || address.find_first_of(" \t") != std::string_view::npos) {
            continue;
        }
        if (!proxies.empty()) {
            proxies += ';';
        }
        proxies.append(address);
    }
    return proxies;
}

std::string ProxyScript::helperPath() {
    {
        auto& keep = kept();
        ScopedLock lock(keep.mutex);
        if (!keep.helperPathOverride.empty()) {
            return keep.helperPathOverride;
        }
    }
    static const auto* located = new std::string(locateHelper());
    return *located;
}

void ProxyScript::setHelperPath(const std::string& path) {
    auto& keep = kept();
    ScopedLock lock(keep.mutex);
    keep.helperPathOverride = path;
}

void ProxyScript::forgetScripts() {
    auto& keep = kept();
    ScopedLock lock(keep.mutex);
    keep.url.clear();
    keep.text.clear();
}

}  // namespace vyn::platform::proxy
