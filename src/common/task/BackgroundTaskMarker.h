#pragma once

#include <string>

namespace vyn::netutils {

/// Marks in the log that a long-running background task is still making progress.
class BackgroundTaskMarker {
public:
    explicit BackgroundTaskMarker(const std::string& taskName) : taskName(taskName) {}

    /// Logs "Progressing through background task <name>, id <id>." at information level.
    void markProgress();

private:
    std::string taskName;
    int id = 0;
};

}  // namespace vyn::netutils
