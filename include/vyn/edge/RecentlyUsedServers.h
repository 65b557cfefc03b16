#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "vyn/edge/EdgeConfig.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/Mutex.h"

namespace vyn::edge {

/// The global edge state's short memory of the edge servers it asked for the configuration: which failed, with
/// the code of the failure, and which answered, with what they answered. Entries count as recent for a time-out
/// (120 s by default) and are dropped by the first check that finds them older.
///
/// It also keeps the cached configuration, in memory and in the encrypted files "edge-config.dat" (the answer's
/// text) and "edge-cookie.dat" (the session cookie's expiry), so that a new process starts with the configuration
/// an earlier one fetched. Safe on any thread; the operations that touch the files block on them, holding the
/// object's lock.
class VYN_EXPORT RecentlyUsedServers {
public:
    /// Loads the cached configuration from the files.
    RecentlyUsedServers();
    virtual ~RecentlyUsedServers();

    /// Remembers a failure (any code but 0) of a server; false for an empty name or a code 0.
    bool addFailedServer(const std::string& server, int errorCode);
    /// Remembers what a server answered. When the configuration differs from the cached one it becomes the
    /// cached one, `responseText` (when not empty) is written to "edge-config.dat" and the session cookie's
    /// expiry to "edge-cookie.dat". False for an empty name or configuration, or when the answer could not be
    /// saved.
    bool addSuccessfulServer(const std::string& server, const EdgeConfig& config, const std::string& responseText);
    bool isRecentlyFailed(const std::string& server);
    bool isRecentlySucceeded(const std::string& server);
    /// What the server last answered, however old; an empty configuration without an entry.
    EdgeConfig getEdgeConfig(const std::string& server);
    int getErrorCode(const std::string& server);
    bool isEmpty();

    bool getCachedEdgeConfig(EdgeConfig& config);
    /// Sets the cached configuration in memory only.
    void setCachedEdgeConfig(const EdgeConfig& config);
    /// Empties the cached configuration in memory; the files stay.
    void clearCachedEdgeConfig();
    void clearSuccessfulServers();
    /// Forgets every server and the cached configuration, so that the files are loaded again next time.
    void clearAll();
    /// Empties both files; memory stays.
    void clearCache();
    /// Loads the cached configuration from the files, once per instance (again after clearAll).
    void initiateCachedEdgeConfig();
    void setTimeoutInSec(unsigned int seconds);

private:
    struct ServerEntry {
        std::int64_t timestamp = 0;  ///< seconds since 1970
        std::int32_t errorCode = 0;  ///< 0 for a success
        EdgeConfig edgeConfig;
    };

    bool isRecent(const std::string& server, bool failure);
    std::string readFromFile();
    std::string readEdgeCookieFromFile();
    bool writeToFile(const std::string& text);
    bool writeEdgeCookieToFile(const std::string& text);
    bool createEdgeCookieXml(const EdgeConfig& config, std::string& xml);
    bool parseEdgeCookieXml(const std::string& xml, std::string& expiryText);

    std::map<std::string, ServerEntry> servers_ VYN_GUARDED_BY(mutex_);
    EdgeConfig cachedEdgeConfig_ VYN_GUARDED_BY(mutex_);
    Mutex mutex_;
    unsigned int timeoutInSec_ VYN_GUARDED_BY(mutex_) = 120;
    bool cachedEdgeConfigInitiated_ VYN_GUARDED_BY(mutex_) = false;
};

}  // namespace vyn::edge
