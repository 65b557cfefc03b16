/*
 * Implements the utility helpers and the process-wide platform settings they read. Setters put a
 * host's values into one shared object under its mutex, and getters copy them out, so no caller
 * holds a reference into it. For the configuration directory and the user agent, an empty value
 * means the default, worked out on each read. FileUtils and SystemUtils go through these getters,
 * and FileUtils also creates the directory when it is missing.
 */
#include "platform/coreutils/QIVCoreUtils.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

#include "framework/util/Ascii.h"
#include "platform/logger/Log.h"
#include "vyn/framework/Clock.h"
#include "vyn/framework/Mutex.h"
#include "vyn/framework/ThreadPool.h"
#include "vyn/platform/PlatformSettings.h"

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.coreutils");

struct Settings {
    vyn::Mutex mutex;
    std::string configDirectory VYN_GUARDED_BY(mutex);  // empty for the default
    std::string userAgent VYN_GUARDED_BY(mutex);        // empty for the default
    /// Set once the host gives a user agent; every request reads it, and until then reads the default unlocked.
    std::atomic<bool> userAgentGiven{false};
    std::string trustFile VYN_GUARDED_BY(mutex);
};

// Built on first use, which the language makes thread-safe, and never destroyed, so threads still
// running at exit can lock its mutex.
Settings& settings() {
    static auto* instance = new Settings;
    return *instance;
}

vyn::ThreadPool& sharedPool() {
    // Never destroyed: tasks may still be queued when the host returns from main.
    static auto* pool = new vyn::ThreadPool(0, 64, "QIVSharedPool", 60);
    return *pool;
}

// Only absolute paths count: with XDG_CONFIG_HOME set to "conf" and HOME to "/home/u", the result
// is "/home/u/.config/vynnetutils". With neither usable, the effective user id keeps users'
// directories apart under /tmp.
std::string defaultConfigDirectory() {
    // NOLINTBEGIN(concurrency-mt-unsafe): the library never changes the environment, and reads may overlap.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        return std::string(xdg) + "/vynnetutils";
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::string(home) + "/.config/vynnetutils";
    }
    // NOLINTEND(concurrency-mt-unsafe)
    return "/tmp/vynnetutils-" + std::to_string(geteuid());
}

// Creates each missing directory of `path`, the last one private to the user.
void createDirectories(const std::string& path) {
    // Starting at index 1 skips the root slash: for "/a/b" the loop makes "/a" and the call after
    // it makes "/a/b". Failures here are ignored, since existing parents fail as well; a parent
    // that is really missing makes the last call fail.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0700);
    }
    // EEXIST is no error: another thread or process may have created the directory since the
    // caller looked.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        VYN_LOG_WARNING(kLogger) << "Unable to create the configuration directory, errno " << errno;
    }
}

}  // namespace

namespace QIVCoreUtils {

void ThreadUtils::runInThreadPool(std::function<void()> work, const std::string& name) {
    runInThreadPool(vyn::makeTask(name, std::move(work)));
}

void ThreadUtils::runInThreadPool(std::shared_ptr<vyn::Task> task) {
    sharedPool().enqueue(std::move(task));
}

std::int64_t TimeUtils::getCurrentTimeInSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(vyn::Clock::wallNow().time_since_epoch()).count();
}

std::string FileUtils::getConfigDirectory() {
    std::string directory = vyn::platform::PlatformSettings::getConfigDirectory();
    struct stat status {};
    // The path is returned even when creation failed, so callers still have to handle errors when
    // they open files in it.
    if (stat(directory.c_str(), &status) != 0) {
        createDirectories(directory);
    }
    return directory;
}

std::string SystemUtils::getHttpUserAgent() {
    return vyn::platform::PlatformSettings::getHttpUserAgent();
}

bool caseInsensitiveStringEquals(const std::string& a, const std::string& b) {
    return vyn::ascii::iequals(a, b);
}

std::string toUppercase(const std::string& text) {
    return vyn::ascii::toUpper(text);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.starts_with(prefix);
}

std::string toString(const long& value) {
    return std::to_string(value);
}

// Parses as long long and then clamps, so "3000000000" gives 2147483647 even where long has 64
// bits. Trailing text is ignored: " 12ab" gives 12.
long toLong(const std::string& text) {
    long long value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin != end && vyn::ascii::isSpace(*begin)) {
        ++begin;
    }
    // std::from_chars accepts a leading "-" but neither a "+" nor leading spaces, hence the
    // skipping by hand.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    const auto [stop, error] = std::from_chars(begin, end, value);
    // On overflow from_chars leaves value untouched at 0, so the sign has to come from the text:
    // "-99999999999999999999" gives INT32_MIN.
    if (error == std::errc::result_out_of_range) {
        return *begin == '-' ? INT32_MIN : INT32_MAX;
    }
    if (error != std::errc() || stop == begin) {
        return 0;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<long>(value);
}

}  // namespace QIVCoreUtils

namespace vyn::platform {

namespace {

void store(std::string Settings::*field, const std::string& value) {
    auto& s = settings();
    vyn::ScopedLock lock(s.mutex);
    s.*field = value;
}

// The copy is made before the lock is released, so a concurrent store cannot change what the
// caller gets.
std::string load(std::string Settings::*field) {
    auto& s = settings();
    vyn::ScopedLock lock(s.mutex);
    return s.*field;
}

}  // namespace

void PlatformSettings::setConfigDirectory(const std::string& directory) {
    store(&Settings::configDirectory, directory);
}

std::string PlatformSettings::getConfigDirectory() {
    std::string directory = load(&Settings::configDirectory);
    return directory.empty() ? defaultConfigDirectory() : directory;
}

// Does not use store, because the flag has to be raised along with the text. The flag never drops
// again; setting an empty text brings back the default through the check in the getter.
void PlatformSettings::setHttpUserAgent(const std::string& userAgent) {
    auto& s = settings();
    vyn::ScopedLock lock(s.mutex);
    s.userAgent = userAgent;
    // Raised after the text is written; the release pairs with the acquire in getHttpUserAgent, so
    // a reader that sees true then loads this text or a later one.
    s.userAgentGiven.store(true, std::memory_order_release);
}

std::string PlatformSettings::getHttpUserAgent() {
    std::string userAgent;
    if (settings().userAgentGiven.load(std::memory_order_acquire)) {
        userAgent = load(&Settings::userAgent);
    }
    return userAgent.empty() ? std::string("vynnetutils/" VYN_VERSION_STRING " (Linux)") : userAgent;
}

void PlatformSettings::setTrustFile(const std::string& path) {
    store(&Settings::trustFile, path);
}

// Empty when the host set no trust file; no default is filled in here.
std::string PlatformSettings::getTrustFile() {
    return load(&Settings::trustFile);
}

}  // namespace vyn::platform
