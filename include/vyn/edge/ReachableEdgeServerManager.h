#pragma once

#include <map>
#include <string>
#include <vector>

#include "vyn/edge/EdgeServiceRecordData.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/Mutex.h"

namespace vyn::edge {

/// Remembers which edge server last answered, so that the next attempts start with it: the edge record (the SRV
/// record's host), the server that answered for it and whether it is known to be reachable; and a table of edge
/// records with the address the host gave for each. From these it reorders and rewrites lists of edge SRV
/// records. Record, server and table are kept in the encrypted file "edge-server-info.dat" and come back after
/// a restart; the reachable flag does not.
///
/// Safe on any thread; setLastSucceededEdgeRecordAndServer and clearCache block on the file while holding the
/// object's lock.
class VYN_EXPORT ReachableEdgeServerManager {
public:
    /// Loads the file.
    ReachableEdgeServerManager();
    virtual ~ReachableEdgeServerManager();

    /// Stores the three and writes the file, the table included.
    void setLastSucceededEdgeRecordAndServer(const std::string& record, const std::string& server, bool reachable);
    /// Records the host's address for an edge record, in memory; the next write takes it to the file.
    void setEdgeRecordAndIp(const std::string& record, const std::string& ip);
    std::string getLastSucceededEdgeRecordAndServer();
    /// The address recorded for exactly this record name, or "".
    std::string findIPbyHost(const std::string& host);
    /// Whether the host recorded an address for any record.
    bool isWendleVDILUMO();

    /// `records` for the next attempts: with addresses recorded, a record for each of them in front; otherwise,
    /// when the remembered record leads the list or is reachable, it first with the remembered server in its
    /// place, the others after it and the record itself last as a fallback.
    std::vector<EdgeServiceRecordData> getEdgeServiceRecordData(const std::vector<EdgeServiceRecordData>& records);
    /// Moves the remembered record to the front when it ranks at least as well as the first; answers whether
    /// the order changed, that is whether the remembered server no longer comes first.
    bool updateEdgeSrvRecordsWithSucceededRecord(std::vector<EdgeServiceRecordData>& records);
    /// Merges a new SRV answer (`updated`) into the list in use (`current`).
    static std::vector<EdgeServiceRecordData> getOrderedListOfUpdatedEdgeHosts(
        const std::vector<EdgeServiceRecordData>& current, const std::vector<EdgeServiceRecordData>& updated);
    static bool edgeServerRecordExists(const EdgeServiceRecordData& record,
                                       const std::vector<EdgeServiceRecordData>& records);

    /// Forgets the record, the server and the reachable flag; the table and the file stay.
    void reset();
    void resetReachableEdgeServer();
    void terminateEdgeSession();
    /// Empties the file; memory stays.
    void clearCache();

private:
    bool insertElementToXml(std::string& xml);
    bool parseXmlFile(const std::string& text);
    std::string readFromFile();
    bool writeToFile(const std::string& text);

    Mutex mutex_;
    std::string edgeRecord_ VYN_GUARDED_BY(mutex_);
    std::string edgeServer_ VYN_GUARDED_BY(mutex_);
    std::map<std::string, std::string> edgeRecordIP_ VYN_GUARDED_BY(mutex_);
    bool reachableEdgeServer_ VYN_GUARDED_BY(mutex_) = false;
};

}  // namespace vyn::edge
