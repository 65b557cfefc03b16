#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "vyn/platform/Logger.h"

namespace vyn::test {

/// Captures the library's log lines for the scope of a test, at the level given, and restores the previous level and
/// the default sink afterwards.
class LogCapture {
public:
    struct Line {
        std::string logger;
        VYNLogLevel level;
        std::string function;
        std::string message;
    };

    explicit LogCapture(VYNLogLevel level = VYN_LOG_LEVEL_TRACE)
        : previousLevel_(VYN::vynlogger::LogController::GetInstance().getLevel()) {
        auto& controller = VYN::vynlogger::LogController::GetInstance();
        controller.setSink([this](const VYN::vynlogger::LogRecord& record) {
            std::lock_guard lock(mutex_);
            lines_.push_back(
                {std::string(record.logger), record.level, std::string(record.function), std::string(record.message)});
        });
        controller.setLevel(level);
    }
    ~LogCapture() {
        auto& controller = VYN::vynlogger::LogController::GetInstance();
        controller.setSink({});
        controller.setLevel(previousLevel_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    /// True when some line's message contains `text`.
    bool contains(const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_) {
            if (line.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    /// Everything captured, one line each, for assertion messages.
    std::string text() const {
        std::lock_guard lock(mutex_);
        std::string all;
        for (const auto& line : lines_) {
            all += line.function + ": " + line.message + "\n";
        }
        return all;
    }

private:
    VYNLogLevel previousLevel_;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace vyn::test
