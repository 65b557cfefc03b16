#pragma once

#include <ostream>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn::edge {

/// One edge server, as the DNS SRV record of the edge service names it. `server` is the server to contact for
/// the record: it equals `host` unless the last server that answered for this host has been put in its place.
/// A plain value.
struct VYN_EXPORT EdgeServiceRecordData {
    std::string host;
    std::string server;
    unsigned int port = 0;
    unsigned int priority = 0;
    unsigned int weight = 0;

    EdgeServiceRecordData() = default;
    EdgeServiceRecordData(std::string host, std::string server);
    EdgeServiceRecordData(std::string host, std::string server, unsigned int port, unsigned int priority,
                          unsigned int weight);
    /// A record as DNS gives it: `server` is `host`.
    EdgeServiceRecordData(std::string host, unsigned int port, unsigned int priority, unsigned int weight);

    /// Same host (case matters), port, priority and weight; `server` is not compared, so a record whose server
    /// was replaced still equals the record as DNS returned it.
    bool operator==(const EdgeServiceRecordData& other) const;
    /// This record ranks better: a lower priority, or an equal priority and a greater weight.
    bool operator>(const EdgeServiceRecordData& other) const;
};

/// "Host: h Server: s Port: p Priority: q Weight: w", host and server through the personal-data filter.
VYN_EXPORT std::ostream& operator<<(std::ostream& os, const EdgeServiceRecordData& record);

}  // namespace vyn::edge
