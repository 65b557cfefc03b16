#include "vyn/edge/EdgeServiceRecordData.h"

#include <utility>

#include "platform/logger/Log.h"

namespace vyn::edge {

EdgeServiceRecordData::EdgeServiceRecordData(std::string host, std::string server)
    : host(std::move(host)), server(std::move(server)) {}

EdgeServiceRecordData::EdgeServiceRecordData(std::string host, std::string server, unsigned int port,
                                             unsigned int priority, unsigned int weight)
    : host(std::move(host)), server(std::move(server)), port(port), priority(priority), weight(weight) {}

EdgeServiceRecordData::EdgeServiceRecordData(std::string host, unsigned int port, unsigned int priority,
                                             unsigned int weight)
    : host(host), server(std::move(host)), port(port), priority(priority), weight(weight) {}

bool EdgeServiceRecordData::operator==(const EdgeServiceRecordData& other) const {
    return host == other.host && port == other.port && priority == other.priority && weight == other.weight;
}

bool EdgeServiceRecordData::operator>(const EdgeServiceRecordData& other) const {
    if (priority != other.priority) {
        return priority < other.priority;
    }
    return weight > other.weight;
}

std::ostream& operator<<(std::ostream& os, const EdgeServiceRecordData& record) {
    return os << "Host: " << log::pii(record.host) << " Server: " << log::pii(record.server) << " Port: " << record.port
              << " Priority: " << record.priority << " Weight: " << record.weight;
}

}  // namespace vyn::edge
