#include "vyn/edge/ReachableEdgeServerManager.h"

#include <algorithm>

#include "edge/config/EdgeXml.h"
#include "edge/store/CachedEdgeFile.h"
#include "platform/logger/Log.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlWriter.h"

namespace vyn::edge {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

constexpr CachedEdgeFile kServerInfoFile("edge-server-info.dat");

}  // namespace

ReachableEdgeServerManager::ReachableEdgeServerManager() {
    const std::string text = readFromFile();
    if (!text.empty()) {
        parseXmlFile(text);
    }
}

ReachableEdgeServerManager::~ReachableEdgeServerManager() = default;

std::string ReachableEdgeServerManager::readFromFile() {
    std::string text;
    if (!kServerInfoFile.read(text)) {
        VYN_LOG_INFO(kLogger) << "There is no cached file " << log::pii(kServerInfoFile.path());
        return {};
    }
    VYN_LOG_DEBUG(kLogger) << "Read edge server info: " << log::pii(text);
    return text;
}

bool ReachableEdgeServerManager::writeToFile(const std::string& text) {
    return kServerInfoFile.write(text);
}

bool ReachableEdgeServerManager::parseXmlFile(const std::string& text) {
    ScopedLock lock(mutex_);
    const auto doc = xml::Document::parse(text);
    if (!doc) {
        VYN_LOG_WARNING(kLogger) << "Failed to parse xml response";
        return false;
    }
    if (!readElementText(*doc, "/EdgeServerInfo/edgeRecord", edgeRecord_)) {
        VYN_LOG_WARNING(kLogger) << "parse edge record failed: ";
        return false;
    }
    if (!readElementText(*doc, "/EdgeServerInfo/edgeServer", edgeServer_)) {
        VYN_LOG_WARNING(kLogger) << "parse edge server failed: ";
        return false;
    }
    VYN_LOG_DEBUG(kLogger) << "parse xml file success. edge record: " << log::pii(edgeRecord_)
                           << " edge server: " << log::pii(edgeServer_);
    xml::QueryResult table;
    if (getNodeSet(*doc, "/EdgeServerInfo/edgeRecordIP", table) != EdgeConfigResponse::SUCCESS ||
        !table.nodes.front().hasChildren()) {
        VYN_LOG_WARNING(kLogger) << "parse edge server failed: ";
        return false;
    }
    for (xml::Node entry = table.nodes.front().firstChild(); entry; entry = entry.next()) {
        if (entry.isElement()) {
            edgeRecordIP_[std::string(entry.name())] = entry.text();
        }
    }
    for (const auto& [record, ip] : edgeRecordIP_) {
        VYN_LOG_DEBUG(kLogger) << "parse xml file success. edge record: " << log::pii(record)
                               << " edge ip: " << log::pii(ip);
    }
    return true;
}

bool ReachableEdgeServerManager::insertElementToXml(std::string& xml) {
    ScopedLock lock(mutex_);
    xml::Writer writer;
    if (writer.status() != xml::Writer::Status::READY) {
        return false;
    }
    writer.startRoot("EdgeServerInfo", "1.0");
    writer.startElement("edgeRecord");
    writer.element("server", edgeRecord_);
    writer.endElement();
    writer.startElement("edgeServer");
    writer.element("server", edgeServer_);
    writer.endElement();
    writer.startElement("edgeRecordIP");
    for (const auto& [record, ip] : edgeRecordIP_) {
        // The format names an element after the record; a name that XML cannot take (one from the network,
        // say, that starts with a digit) stays in memory only, so that the file stays readable.
        if (!xml::isValidElementName(record) || !xml::isValidText(ip)) {
            VYN_LOG_DEBUG(kLogger) << "Edge record not kept in the file: " << log::pii(record);
            continue;
        }
        writer.element(record, ip);
    }
    writer.endElement();
    const auto document = writer.finish();
    if (!document) {
        return false;
    }
    xml += *document;
    VYN_LOG_DEBUG(kLogger) << "Write edge server info: " << log::pii(xml);
    return true;
}

void ReachableEdgeServerManager::setLastSucceededEdgeRecordAndServer(const std::string& record,
                                                                     const std::string& server, bool reachable) {
    VYN_LOG_INFO(kLogger) << "Set edge record: " << log::pii(record) << ", edge server: " << log::pii(server)
                          << ", reachable server: " << (reachable ? "true" : "false");
    ScopedLock lock(mutex_);
    edgeRecord_ = record;
    edgeServer_ = server;
    reachableEdgeServer_ = reachable;
    std::string xml = kCachedXmlDeclaration;
    if (insertElementToXml(xml)) {
        writeToFile(xml);
    } else {
        VYN_LOG_WARNING(kLogger) << "create xml for edge server info failed";
    }
}

void ReachableEdgeServerManager::setEdgeRecordAndIp(const std::string& record, const std::string& ip) {
    VYN_LOG_INFO(kLogger) << "Set edge record: " << log::pii(record) << ", edge ip: " << log::pii(ip);
    ScopedLock lock(mutex_);
    edgeRecordIP_[record] = ip;
}

std::string ReachableEdgeServerManager::getLastSucceededEdgeRecordAndServer() {
    ScopedLock lock(mutex_);
    return edgeRecord_;
}

std::string ReachableEdgeServerManager::findIPbyHost(const std::string& host) {
    ScopedLock lock(mutex_);
    const auto found = edgeRecordIP_.find(host);
    return found != edgeRecordIP_.end() ? found->second : std::string();
}

bool ReachableEdgeServerManager::isWendleVDILUMO() {
    ScopedLock lock(mutex_);
    return !edgeRecordIP_.empty();
}

std::vector<EdgeServiceRecordData> ReachableEdgeServerManager::getEdgeServiceRecordData(
    const std::vector<EdgeServiceRecordData>& records) {
    ScopedLock lock(mutex_);
    if (!edgeRecordIP_.empty()) {
        std::vector<EdgeServiceRecordData> result = records;
        for (const auto& [record, ip] : edgeRecordIP_) {
            if (!ip.empty()) {
                result.insert(result.begin(), EdgeServiceRecordData(record, record));
            }
        }
        return result;
    }
    const bool updateNeeded = reachableEdgeServer_ || (!records.empty() && records.front().host == edgeRecord_);
    if (!updateNeeded) {
        VYN_LOG_DEBUG(kLogger) << "Don't need to update record data";
        return records;
    }
    VYN_LOG_DEBUG(kLogger) << "Need to update record data";
    const auto remembered =
        std::find_if(records.begin(), records.end(),
                     [this](const EdgeServiceRecordData& r) VYN_REQUIRES(mutex_) { return r.host == edgeRecord_; });
    if (remembered == records.end()) {
        return records;
    }
    std::vector<EdgeServiceRecordData> result;
    result.emplace_back(edgeRecord_, edgeServer_, remembered->port, remembered->priority, remembered->weight);
    for (const auto& record : records) {
        if (record.host != edgeRecord_) {
            result.push_back(record);
        }
    }
    if (edgeServer_ != edgeRecord_) {
        result.push_back(*remembered);
    }
    return result;
}

bool ReachableEdgeServerManager::updateEdgeSrvRecordsWithSucceededRecord(std::vector<EdgeServiceRecordData>& records) {
    if (records.empty()) {
        VYN_LOG_INFO(kLogger) << "No edge service record data";
        return false;
    }
    ScopedLock lock(mutex_);
    if (edgeRecord_.empty() || edgeServer_.empty()) {
        VYN_LOG_INFO(kLogger) << "No succeeded edge host";
        return true;
    }
    const EdgeServiceRecordData& first = records.front();
    const auto remembered =
        std::find_if(records.begin(), records.end(),
                     [this](const EdgeServiceRecordData& r) VYN_REQUIRES(mutex_) { return r.host == edgeRecord_; });
    const bool ranksAtLeastAsWell =
        remembered != records.end() && (remembered->priority < first.priority ||
                                        (remembered->priority == first.priority && remembered->weight >= first.weight));
    if (!ranksAtLeastAsWell) {
        VYN_LOG_INFO(kLogger) << "Not find edge host [" << log::pii(edgeRecord_)
                              << "] or the host is not the highest priority in Srv Records";
        return true;
    }
    std::vector<EdgeServiceRecordData> reordered{*remembered};
    for (const auto& record : records) {
        EdgeServiceRecordData copy(record.host, record.host, record.port, record.priority, record.weight);
        if (!edgeServerRecordExists(copy, reordered)) {
            reordered.push_back(std::move(copy));
        }
    }
    records = std::move(reordered);
    VYN_LOG_INFO(kLogger) << "Found edge host [" << log::pii(edgeRecord_)
                          << "] and the host has the highest priority in Srv Records";
    return false;
}

std::vector<EdgeServiceRecordData> ReachableEdgeServerManager::getOrderedListOfUpdatedEdgeHosts(
    const std::vector<EdgeServiceRecordData>& current, const std::vector<EdgeServiceRecordData>& updated) {
    std::vector<EdgeServiceRecordData> result;
    std::size_t taken = 0;
    if (!current.empty() && !updated.empty()) {
        while (taken < updated.size() && updated[taken] > current.front()) {
            result.push_back(updated[taken++]);
        }
    }
    const std::vector<EdgeServiceRecordData> rest(updated.begin() + static_cast<std::ptrdiff_t>(taken), updated.end());
    for (const auto& record : current) {
        if (edgeServerRecordExists(record, rest)) {
            result.push_back(record);
        }
    }
    for (const auto& record : rest) {
        if (!edgeServerRecordExists(record, current)) {
            result.push_back(record);
        }
    }
    return result;
}

bool ReachableEdgeServerManager::edgeServerRecordExists(const EdgeServiceRecordData& record,
                                                        const std::vector<EdgeServiceRecordData>& records) {
    return std::find(records.begin(), records.end(), record) != records.end();
}

void ReachableEdgeServerManager::reset() {
    ScopedLock lock(mutex_);
    edgeRecord_.clear();
    edgeServer_.clear();
    reachableEdgeServer_ = false;
}

void ReachableEdgeServerManager::resetReachableEdgeServer() {
    ScopedLock lock(mutex_);
    reachableEdgeServer_ = false;
}

void ReachableEdgeServerManager::terminateEdgeSession() {
    VYN_LOG_INFO(kLogger) << "Terminate Edge Session. ";
    ScopedLock lock(mutex_);
    reachableEdgeServer_ = false;
}

void ReachableEdgeServerManager::clearCache() {
    ScopedLock lock(mutex_);
    writeToFile("");
}

}  // namespace vyn::edge
