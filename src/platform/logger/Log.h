#pragma once

#include <atomic>
#include <sstream>
#include <string>
#include <string_view>

#include "vyn/platform/Logger.h"

/// The library's logging macros. The message is built only when its level is on:
///     VYN_LOG_WARNING(kLogger) << "No proxy found for the request: " << pii(url);
/// The macro supplies the file, the line and the qualified name of the calling function.
namespace vyn::log {

namespace detail {
/// The most verbose level written; read once per line.
extern std::atomic<int> gLevel;
}  // namespace detail

inline bool isEnabled(VYNLogLevel level) {
    return level <= detail::gLevel.load(std::memory_order_relaxed);
}

/// "void vyn::http::X::f(int) const" -> "vyn::http::X::f"
std::string qualifiedFunctionName(std::string_view prettyFunction);

/// Collects one line and hands it to the logger when it goes out of scope.
class LogLine {
public:
    LogLine(VYNLogger* logger, VYNLogLevel level, const char* file, int line, const char* prettyFunction)
        : logger_(logger), level_(level), file_(file), line_(line), prettyFunction_(prettyFunction) {}
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;
    ~LogLine();

    std::ostream& stream() { return stream_; }

private:
    VYNLogger* logger_;
    VYNLogLevel level_;
    const char* file_;
    int line_;
    const char* prettyFunction_;
    std::ostringstream stream_;
};

/// Personal data as it may be logged: a URL, host, user name, domain, cookie, DNS name or identity.
inline std::string pii(std::string_view value) {
    return VYNLogger_replacePIIData(std::string(value));
}

}  // namespace vyn::log

#define VYN_LOG_AT(logger, level)        \
    if (!::vyn::log::isEnabled(level)) { \
    } else                               \
        ::vyn::log::LogLine((logger), (level), __FILE__, __LINE__, __PRETTY_FUNCTION__).stream()

#define VYN_LOG_ERROR(logger) VYN_LOG_AT(logger, VYN_LOG_LEVEL_ERROR)
#define VYN_LOG_WARNING(logger) VYN_LOG_AT(logger, VYN_LOG_LEVEL_WARNING)
#define VYN_LOG_INFO(logger) VYN_LOG_AT(logger, VYN_LOG_LEVEL_INFO)
#define VYN_LOG_DEBUG(logger) VYN_LOG_AT(logger, VYN_LOG_LEVEL_DEBUG)
#define VYN_LOG_TRACE(logger) VYN_LOG_AT(logger, VYN_LOG_LEVEL_TRACE)
