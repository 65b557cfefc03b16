#include "vyn/platform/Logger.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <type_traits>

#include <pthread.h>
#include <unistd.h>

#include "platform/logger/Log.h"
#include "vyn/framework/Mutex.h"

struct VYNLogger {
    std::string name;
};

namespace vyn::log {

namespace detail {
constinit std::atomic<int> gLevel{VYN_LOG_LEVEL_WARNING};
}  // namespace detail

namespace {

std::atomic<bool> gMaskPersonalData{true};

// Process-wide state lives in function-local statics that are never destroyed, so that threads still logging after
// `main` has returned find them intact.
struct Registry {
    Mutex mutex;
    std::map<std::string, VYNLogger*, std::less<>> loggers VYN_GUARDED_BY(mutex);
};

Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

// Held while a line is written, so that one line at a time reaches the sink and a sink is replaced only between lines.
struct SinkSlot {
    Mutex mutex;
    VYN::vynlogger::LogController::Sink sink VYN_GUARDED_BY(mutex);
};

SinkSlot& sinkSlot() {
    static auto* instance = new SinkSlot;
    return *instance;
}

const char* levelName(VYNLogLevel level) {
    switch (level) {
        case VYN_LOG_LEVEL_ERROR:
            return "ERROR";
        case VYN_LOG_LEVEL_WARNING:
            return "WARN ";
        case VYN_LOG_LEVEL_INFO:
            return "INFO ";
        case VYN_LOG_LEVEL_DEBUG:
            return "DEBUG";
        case VYN_LOG_LEVEL_TRACE:
            return "TRACE";
    }
    return "?    ";
}

void writeToStandardError(const VYN::vynlogger::LogRecord& record) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::fprintf(stderr, "%s.%03dZ %s %.*s [%d] %.*s: %.*s\n", stamp, static_cast<int>(millis), levelName(record.level),
                 static_cast<int>(record.logger.size()), record.logger.data(), static_cast<int>(gettid()),
                 static_cast<int>(record.function.size()), record.function.data(),
                 static_cast<int>(record.message.size()), record.message.data());
}

void deliver(const VYN::vynlogger::LogRecord& record) {
    SinkSlot& slot = sinkSlot();
    ScopedLock lock(slot.mutex);
    if (slot.sink) {
        try {
            slot.sink(record);
        } catch (...) {
            // A host's sink must not end the logging thread.
        }
    } else {
        writeToStandardError(record);
    }
}

// A keyed hash, so that a mask reveals nothing of the value across processes and equal values still match.
std::uint64_t maskKey() {
    static const std::uint64_t key = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    return key;
}

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

std::string mask(const std::string& value) {
    std::uint64_t hash = maskKey();
    for (unsigned char c : value) {
        hash = mix(hash ^ c);
    }
    char text[32];
    std::snprintf(text, sizeof text, "<pii:%012llx>", static_cast<unsigned long long>(hash & 0xffffffffffffULL));
    return text;
}

}  // namespace

std::string qualifiedFunctionName(std::string_view pretty) {
    // Drop the parameter list (the last balanced parentheses) and what follows it.
    std::size_t end = pretty.size();
    const std::size_t close = pretty.rfind(')');
    if (close != std::string_view::npos) {
        int depth = 0;
        for (std::size_t i = close + 1; i-- > 0;) {
            if (pretty[i] == ')') {
                ++depth;
            } else if (pretty[i] == '(' && --depth == 0) {
                end = i;
                break;
            }
        }
    }
    std::string_view name = pretty.substr(0, end);
    // Drop the return type: the last space outside template brackets and outside parentheses, which hold clang's
    // "(anonymous namespace)".
    int nesting = 0;
    for (std::size_t i = name.size(); i-- > 0;) {
        const char c = name[i];
        if (c == '>' || c == ')') {
            ++nesting;
        } else if (c == '<' || c == '(') {
            --nesting;
        } else if (c == ' ' && nesting == 0 && !name.substr(0, i).ends_with("operator")) {
            name.remove_prefix(i + 1);
            break;
        }
    }
    // One spelling of an anonymous namespace whichever compiler built the library: GCC's.
    std::string qualified(name);
    constexpr std::string_view kClangAnonymous = "(anonymous namespace)";
    for (std::size_t at = qualified.find(kClangAnonymous); at != std::string::npos;
         at = qualified.find(kClangAnonymous, at)) {
        qualified.replace(at, kClangAnonymous.size(), "{anonymous}");
    }
    return qualified;
}

LogLine::~LogLine() {
    const std::string function = qualifiedFunctionName(prettyFunction_);
    VYNLog(logger_, level_, file_, line_, function.c_str(), stream_.str());
}

}  // namespace vyn::log

VYNLogger* VYNLogger_getLogger(const char* name) noexcept {
    auto& registry = vyn::log::registry();
    vyn::ScopedLock lock(registry.mutex);
    auto found = registry.loggers.find(std::string_view(name ? name : ""));
    if (found != registry.loggers.end()) {
        return found->second;
    }
    // NOLINTNEXTLINE(bugprone-unhandled-exception-at-new): running out of memory while the library loads ends it.
    auto* logger = new VYNLogger{name ? name : ""};
    registry.loggers.emplace(logger->name, logger);
    return logger;
}

bool VYNLog_isEnabled(const VYNLogger*, VYNLogLevel level) {
    return vyn::log::isEnabled(level);
}
bool VYNLog_isDebugEnabled(const VYNLogger* logger) {
    return VYNLog_isEnabled(logger, VYN_LOG_LEVEL_DEBUG);
}
bool VYNLog_isTraceEnabled(const VYNLogger* logger) {
    return VYNLog_isEnabled(logger, VYN_LOG_LEVEL_TRACE);
}

void VYNLog(VYNLogger* logger, VYNLogLevel level, const char* file, int line, const char* function,
            const std::string& message) {
    if (!vyn::log::isEnabled(level)) {
        return;
    }
    std::string_view path(file ? file : "");
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    vyn::log::deliver({logger ? std::string_view(logger->name) : std::string_view(), level, path, line,
                       function ? function : "", message});
}

void VYNLog(VYNLogger* logger, VYNLogLevel level, const char* file, int line, const char* function,
            const std::wstring& message) {
    if (!vyn::log::isEnabled(level)) {
        return;
    }
    std::string narrow;
    narrow.reserve(message.size());
    for (wchar_t c : message) {
        // UTF-8 for the characters a platform text carries; what is no character (a surrogate, a negative or too
        // large value) becomes U+FFFD, so that a sink never receives malformed UTF-8.
        auto code = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c));
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            narrow += static_cast<char>(code);
        } else if (code < 0x800) {
            narrow += static_cast<char>(0xC0 | (code >> 6));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            narrow += static_cast<char>(0xE0 | (code >> 12));
            narrow += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            narrow += static_cast<char>(0xF0 | (code >> 18));
            narrow += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            narrow += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    VYNLog(logger, level, file, line, function, narrow);
}

std::string VYNLogger_replacePIIData(std::string value) {
    if (!vyn::log::gMaskPersonalData.load(std::memory_order_relaxed)) {
        return value;
    }
    return vyn::log::mask(value);
}

void VYNLog_flush() {
    VYN::vynlogger::LogController::GetInstance().flush();
}

namespace VYN::vynlogger {

LogController& LogController::GetInstance() {
    static auto* instance = new LogController;
    return *instance;
}

void LogController::setLevel(VYNLogLevel level) {
    vyn::log::detail::gLevel.store(level);
}

VYNLogLevel LogController::getLevel() const {
    return static_cast<VYNLogLevel>(vyn::log::detail::gLevel.load());
}

void LogController::setSink(Sink sink) {
    auto& slot = vyn::log::sinkSlot();
    vyn::ScopedLock lock(slot.mutex);
    slot.sink = std::move(sink);
}

void LogController::setPersonalDataMasking(bool mask) {
    vyn::log::gMaskPersonalData.store(mask);
}

bool LogController::isPersonalDataMasking() const {
    return vyn::log::gMaskPersonalData.load();
}

void LogController::flush() {
    auto& slot = vyn::log::sinkSlot();
    vyn::ScopedLock lock(slot.mutex);
    std::fflush(stderr);
}

}  // namespace VYN::vynlogger
