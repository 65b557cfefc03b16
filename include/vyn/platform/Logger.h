#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "vyn/framework/Export.h"

/// The client's logging library: one handle per logger name, levels 2 (error) to 6 (trace), and a filter for
/// personal data. Safe on any thread, during load and during exit.
///
/// By default warnings and errors go to standard error. A host sets the level, the sink and the filter through
/// VYN::vynlogger::LogController.

enum VYNLogLevel : int {
    VYN_LOG_LEVEL_ERROR = 2,
    VYN_LOG_LEVEL_WARNING = 3,
    VYN_LOG_LEVEL_INFO = 4,
    VYN_LOG_LEVEL_DEBUG = 5,
    VYN_LOG_LEVEL_TRACE = 6,
};

/// A logger handle. Handles live for the whole process and are never released.
struct VYNLogger;

/// The handle for a logger name; the same name always gives the same handle. Called by static initialisers, so it
/// never throws: a process that cannot allocate a handle while it loads ends.
VYN_EXPORT VYNLogger* VYNLogger_getLogger(const char* name) noexcept;

/// Writes one line if `level` is enabled for the logger.
VYN_EXPORT void VYNLog(VYNLogger* logger, VYNLogLevel level, const char* file, int line, const char* function,
                       const std::string& message);
VYN_EXPORT void VYNLog(VYNLogger* logger, VYNLogLevel level, const char* file, int line, const char* function,
                       const std::wstring& message);

VYN_EXPORT bool VYNLog_isEnabled(const VYNLogger* logger, VYNLogLevel level);
VYN_EXPORT bool VYNLog_isDebugEnabled(const VYNLogger* logger);
VYN_EXPORT bool VYNLog_isTraceEnabled(const VYNLogger* logger);

/// The text to write in place of a piece of personal data. While masking is on (the default), equal values give
/// equal masks within one process, so that a log still shows which lines speak of the same thing.
VYN_EXPORT std::string VYNLogger_replacePIIData(std::string value);

/// Hands every line written so far to the sink.
VYN_EXPORT void VYNLog_flush();

namespace VYN::vynlogger {

/// One written line, as a sink receives it.
struct LogRecord {
    std::string_view logger;
    VYNLogLevel level;
    std::string_view file;
    int line;
    std::string_view function;
    std::string_view message;
};

/// The host's control of the logging library. Safe on any thread; a sink may be called on any thread, one line at
/// a time, and must not log itself.
class VYN_EXPORT LogController {
public:
    using Sink = std::function<void(const LogRecord&)>;

    static LogController& GetInstance();

    /// Lines at `level` or more severe are written (default: warning).
    void setLevel(VYNLogLevel level);
    VYNLogLevel getLevel() const;

    /// Replaces the sink; an empty function restores the default, standard error.
    void setSink(Sink sink);

    /// Turns the personal-data filter's masking on (default) or off.
    void setPersonalDataMasking(bool mask);
    bool isPersonalDataMasking() const;

    void flush();

private:
    LogController() = default;
};

}  // namespace VYN::vynlogger
