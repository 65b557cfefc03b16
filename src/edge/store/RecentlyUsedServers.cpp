#include "vyn/edge/RecentlyUsedServers.h"

#include <chrono>

#include "edge/config/EdgeXml.h"
#include "edge/model/XAuthCookie.h"
#include "edge/store/CachedEdgeFile.h"
#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/logger/Log.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlWriter.h"
#include "vyn/edge/EdgeConfigResponse.h"
#include "vyn/framework/Clock.h"

namespace vyn::edge {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");

constexpr CachedEdgeFile kConfigFile("edge-config.dat");
constexpr CachedEdgeFile kCookieFile("edge-cookie.dat");

std::int64_t nowInSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::wallNow().time_since_epoch()).count();
}

bool isEmptyConfig(const EdgeConfig& config) {
    return config == EdgeConfig();
}

}  // namespace

RecentlyUsedServers::RecentlyUsedServers() {
    initiateCachedEdgeConfig();
}

RecentlyUsedServers::~RecentlyUsedServers() = default;

void RecentlyUsedServers::initiateCachedEdgeConfig() {
    ScopedLock lock(mutex_);
    if (cachedEdgeConfigInitiated_) {
        return;
    }
    cachedEdgeConfig_ = EdgeConfig();
    const std::string text = readFromFile();
    if (!text.empty()) {
        HttpClientResponse response;
        response.body = text;
        EdgeConfig parsed;
        if (EdgeConfigResponse(response).parse(parsed) == EdgeConfigResponse::SUCCESS) {
            VYN_LOG_INFO(kLogger) << "Succeed to parse edge config from cached file";
            std::string expiryText;
            if (parseEdgeCookieXml(readEdgeCookieFromFile(), expiryText) && !expiryText.empty()) {
                const long expiry = QIVCoreUtils::toLong(expiryText);
                VYN_LOG_INFO(kLogger) << "Expiry time: " << expiry;
                parsed.setXAuthCookieExpiryTime(expiry);
            }
            cachedEdgeConfig_ = parsed;
        }
    }
    cachedEdgeConfigInitiated_ = true;
}

bool RecentlyUsedServers::addFailedServer(const std::string& server, int errorCode) {
    if (server.empty()) {
        VYN_LOG_WARNING(kLogger) << "server address is empty, will not be added";
        return false;
    }
    if (errorCode == 0) {
        VYN_LOG_WARNING(kLogger) << "error code is not a failure, will not be added";
        return false;
    }
    ScopedLock lock(mutex_);
    const std::int64_t now = nowInSeconds();
    VYN_LOG_INFO(kLogger) << "adding server [" << log::pii(server) << "] with timestamp [" << now << "] errorcode ["
                          << errorCode << "] for " << timeoutInSec_ << " seconds";
    servers_[server] = ServerEntry{now, errorCode, EdgeConfig()};
    return true;
}

bool RecentlyUsedServers::addSuccessfulServer(const std::string& server, const EdgeConfig& config,
                                              const std::string& responseText) {
    if (server.empty()) {
        VYN_LOG_WARNING(kLogger) << "server address is empty, will not be added";
        return false;
    }
    if (isEmptyConfig(config)) {
        VYN_LOG_WARNING(kLogger) << "Edge Config is empty, will not be added";
        return false;
    }
    ScopedLock lock(mutex_);
    const std::int64_t now = nowInSeconds();
    VYN_LOG_INFO(kLogger) << "adding server [" << log::pii(server) << "] with timestamp [" << now << "] for "
                          << timeoutInSec_ << " seconds";
    servers_[server] = ServerEntry{now, 0, config};
    if (cachedEdgeConfig_ == config) {
        return true;
    }
    cachedEdgeConfig_ = config;
    // A refresh brings new cookies but no answer text: the answer already saved stays.
    if (!responseText.empty() && !writeToFile(responseText)) {
        VYN_LOG_WARNING(kLogger) << "Failed to save Edge Config";
        return false;
    }
    std::string cookieXml;
    if (createEdgeCookieXml(config, cookieXml)) {
        writeEdgeCookieToFile(cookieXml);
    }
    return true;
}

bool RecentlyUsedServers::isRecent(const std::string& server, bool failure) {
    ScopedLock lock(mutex_);
    const auto found = servers_.find(server);
    if (found == servers_.end() || (found->second.errorCode != 0) != failure) {
        return false;
    }
    const ServerEntry& entry = found->second;
    const std::int64_t elapsed = nowInSeconds() - entry.timestamp;
    // The low 32 bits as an unsigned count: an entry from the future (the clock was set back) counts as expired.
    if (static_cast<std::uint32_t>(elapsed) < timeoutInSec_) {
        if (failure) {
            VYN_LOG_INFO(kLogger) << "server [" << log::pii(server) << "] recently failed at timestamp ["
                                  << entry.timestamp << "] ( " << elapsed << " seconds ago ) with errorcode ["
                                  << entry.errorCode << "]";
        } else {
            VYN_LOG_INFO(kLogger) << "server [" << log::pii(server) << "] recently succeeded at timestamp ["
                                  << entry.timestamp << "] ( " << elapsed << " seconds ago ) ";
        }
        return true;
    }
    VYN_LOG_DEBUG(kLogger) << (failure ? "previous server failure for [" : "previous successful result for [")
                           << log::pii(server) << "," << entry.errorCode << "," << entry.timestamp << "] expired "
                           << elapsed - static_cast<std::int64_t>(timeoutInSec_) << " seconds ago, removing from list";
    servers_.erase(found);
    return false;
}

bool RecentlyUsedServers::isRecentlyFailed(const std::string& server) {
    return isRecent(server, true);
}

bool RecentlyUsedServers::isRecentlySucceeded(const std::string& server) {
    return isRecent(server, false);
}

EdgeConfig RecentlyUsedServers::getEdgeConfig(const std::string& server) {
    ScopedLock lock(mutex_);
    const auto found = servers_.find(server);
    return found != servers_.end() ? found->second.edgeConfig : EdgeConfig();
}

int RecentlyUsedServers::getErrorCode(const std::string& server) {
    ScopedLock lock(mutex_);
    const auto found = servers_.find(server);
    const int code = found != servers_.end() ? found->second.errorCode : 0;
    VYN_LOG_DEBUG(kLogger) << "errorCode : " << code;
    return code;
}

bool RecentlyUsedServers::isEmpty() {
    ScopedLock lock(mutex_);
    const bool empty = servers_.empty();
    VYN_LOG_DEBUG(kLogger) << "result : " << (empty ? 1 : 0);
    return empty;
}

bool RecentlyUsedServers::getCachedEdgeConfig(EdgeConfig& config) {
    ScopedLock lock(mutex_);
    if (isEmptyConfig(cachedEdgeConfig_)) {
        VYN_LOG_WARNING(kLogger) << "Cached Edge Config is empty";
        return false;
    }
    config = cachedEdgeConfig_;
    return true;
}

void RecentlyUsedServers::setCachedEdgeConfig(const EdgeConfig& config) {
    ScopedLock lock(mutex_);
    cachedEdgeConfig_ = config;
}

void RecentlyUsedServers::clearCachedEdgeConfig() {
    ScopedLock lock(mutex_);
    cachedEdgeConfig_ = EdgeConfig();
}

void RecentlyUsedServers::clearSuccessfulServers() {
    ScopedLock lock(mutex_);
    std::erase_if(servers_, [](const auto& entry) { return entry.second.errorCode == 0; });
}

void RecentlyUsedServers::clearAll() {
    ScopedLock lock(mutex_);
    VYN_LOG_DEBUG(kLogger) << "clearing recently used servers";
    servers_.clear();
    cachedEdgeConfig_ = EdgeConfig();
    cachedEdgeConfigInitiated_ = false;
}

void RecentlyUsedServers::clearCache() {
    ScopedLock lock(mutex_);
    writeToFile("");
    writeEdgeCookieToFile("");
}

void RecentlyUsedServers::setTimeoutInSec(unsigned int seconds) {
    if (seconds == 0) {
        VYN_LOG_WARNING(kLogger) << "cannot set timeout to zero";
        return;
    }
    ScopedLock lock(mutex_);
    VYN_LOG_INFO(kLogger) << "setting failed server timeout to " << seconds << " seconds";
    timeoutInSec_ = seconds;
}

std::string RecentlyUsedServers::readFromFile() {
    std::string text;
    if (!kConfigFile.read(text)) {
        VYN_LOG_ERROR(kLogger) << "Failed to read config file " << kConfigFile.path();
        return {};
    }
    return text;
}

std::string RecentlyUsedServers::readEdgeCookieFromFile() {
    std::string text;
    if (!kCookieFile.read(text)) {
        VYN_LOG_ERROR(kLogger) << "Failed to read edge cookie file " << kCookieFile.path();
        return {};
    }
    return text;
}

bool RecentlyUsedServers::writeToFile(const std::string& text) {
    return kConfigFile.write(text);
}

bool RecentlyUsedServers::writeEdgeCookieToFile(const std::string& text) {
    return kCookieFile.write(text);
}

bool RecentlyUsedServers::createEdgeCookieXml(const EdgeConfig& config, std::string& xml) {
    const common::Cookie cookie = getXAuthCookie(config.getCookies());
    if (cookie.getRawFormat().empty()) {
        VYN_LOG_DEBUG(kLogger) << "No xAuthCookie";
        return false;
    }
    xml = kCachedXmlDeclaration;
    xml::Writer writer;
    if (writer.status() == xml::Writer::Status::NO_BUFFER) {
        VYN_LOG_ERROR(kLogger) << "Failed to create buffer";
        return false;
    }
    if (writer.status() == xml::Writer::Status::NO_WRITER) {
        VYN_LOG_ERROR(kLogger) << "Failed to create writer";
        return false;
    }
    const std::string expiry = QIVCoreUtils::toString(cookie.getExpirationDate());
    writer.startRoot("EdgeCookie", "1.0");
    writer.startElement("xAuthCookieExpiryTime");
    writer.element("data", expiry);
    const auto document = writer.finish();
    if (!document) {
        return false;
    }
    xml += *document;
    VYN_LOG_DEBUG(kLogger) << "xAuthCookieExpiryTime: " << expiry;
    return true;
}

bool RecentlyUsedServers::parseEdgeCookieXml(const std::string& xml, std::string& expiryText) {
    const auto doc = xml::Document::parse(xml);
    if (!doc) {
        VYN_LOG_WARNING(kLogger) << "Failed to parse xml";
        return false;
    }
    if (!readElementText(*doc, "/EdgeCookie/xAuthCookieExpiryTime", expiryText)) {
        VYN_LOG_WARNING(kLogger) << "parse xAuthCookieExpiryTime failed";
        return false;
    }
    VYN_LOG_DEBUG(kLogger) << "parse xml successfully, xAuthCookieExpiryTime: " << expiryText;
    return true;
}

}  // namespace vyn::edge
