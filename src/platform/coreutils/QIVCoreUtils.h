#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vyn/framework/Task.h"

/// The client's core utility library: a shared thread pool, the configuration directory, the current time, the
/// User-Agent text and a few string helpers. Safe on any thread.
namespace QIVCoreUtils {

class ThreadUtils {
public:
    /// Runs `work` once, later, on a thread of the shared pool, never on the calling thread, and returns at once.
    /// The pool grows for queued work, since its tasks may block on transfers or on the user.
    static void runInThreadPool(std::function<void()> work, const std::string& name);
    static void runInThreadPool(std::shared_ptr<vyn::Task> task);
};

class TimeUtils {
public:
    /// Seconds since 1970, from the process clock.
    static std::int64_t getCurrentTimeInSeconds();
};

class FileUtils {
public:
    /// The configuration directory (see vyn::platform::PlatformSettings), created with mode 0700 if missing.
    static std::string getConfigDirectory();
    /// A character array rather than a string, so that nothing is destroyed at exit under a thread still building a
    /// path.
    static constexpr char FileSeparator[] = "/";
};

class SystemUtils {
public:
    static std::string getHttpUserAgent();
};

/// Equal but for the case of ASCII letters.
bool caseInsensitiveStringEquals(const std::string& a, const std::string& b);
std::string toUppercase(const std::string& text);
bool startsWith(const std::string& text, const std::string& prefix);

/// Decimal, with a leading "-" when negative.
std::string toString(const long& value);
/// The decimal number at the start of `text`, clamped to 32 bits; 0 for text that holds none.
long toLong(const std::string& text);

}  // namespace QIVCoreUtils
