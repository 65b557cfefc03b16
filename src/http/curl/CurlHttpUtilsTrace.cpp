#include <sstream>

#include "framework/util/Ascii.h"
#include "http/curl/CurlHttpUtils.h"
#include "http/transfer/EasyCURLConnection.h"
#include "http/transfer/HttpRequestData.h"
#include "platform/logger/Log.h"
#include "vyn/framework/SecureString.h"
#include "vyn/framework/SecureWipe.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

using Phase = CurlHttpUtils::RequestPhase::Phase;

constexpr const char* kUnknownPhase = "Unknown phase";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

/// Whether a trace line may be logged or read as its phase: only libcurl's own line, which begins with the key,
/// qualifies. A header or cookie that merely holds a key (HTTP/2 request headers appear as text lines) does not.
bool isOwnLine(Phase phase, const std::string& text, const std::string& key) {
    if (phase == Phase::SSL_HANDSHAKE) {
        return startsWith(text, "TLS") || startsWith(text, "SSL");
    }
    return startsWith(text, key);
}

const char* phaseLabel(Phase phase) {
    switch (phase) {
        case Phase::PRE_CONNECT:
            return " pre connect phase: '";
        case Phase::POST_CONNECT:
            return " post connect phase: '";
        case Phase::SSL_HANDSHAKE:
            return " SSL handshake phase: '";
        case Phase::POST_SSL_HANDSHAKE:
            return " post SSL handshake phase: '";
        default:
            return nullptr;
    }
}

void logAuthentication(HttpRequestData& requestData, Phase phase, const std::string& text) {
    // The line ends in the user name in quotes, which only its length may stand for.
    if (const auto quote = text.find('\''); quote != std::string::npos) {
        const long nameLength = static_cast<long>(text.size()) - static_cast<long>(quote) - 2;
        if (nameLength >= 0) {
            VYN_LOG_DEBUG(kLogger) << "Request " << requestData.formattedRequestID()
                                   << " auth phase: " << text.substr(0, quote) << "name length = " << nameLength;
        }
    }
    // A proxy's scheme is kept whether or not the line names a user.
    if (phase == Phase::PROXY_AUTH) {
        if (std::string scheme = proxyAuthSchemeFromTrace(text); !scheme.empty()) {
            requestData.response.proxyAuthenticationScheme = std::move(scheme);
        }
    }
}

/// Remembers whether the answer that follows is a proxy's answer to CONNECT: libcurl traces each request it sends
/// just before it reads the answer to it.
void noteOutgoingRequest(HttpRequestData& requestData, const char* data, std::size_t size) {
    static constexpr std::string_view kConnect = "CONNECT ";
    const std::string_view head(data, size);
    requestData.answerFromProxy = head.substr(0, kConnect.size()) == kConnect;
}

void printInfoElement(std::stringstream& out, const EasyCURLConnection* connection, const CURLINFO& info,
                      const std::string& name) {
    out << name << " = ";
    double value = 0;
    if (curl_easy_getinfo(connection->get(), info, &value) == CURLE_OK) {
        out << value;
        return;
    }
    VYN_LOG_WARNING(kLogger) << "failed to get " << name << " time: " << connection->errorBuffer;
    out << "unavailable";
}

}  // namespace

/// The word after "using", up to the blank before "with".
std::string proxyAuthSchemeFromTrace(const std::string& text) {
    const auto using_ = text.find("using");
    if (using_ == std::string::npos) {
        return "";
    }
    const std::size_t begin = using_ + 5 + 1;
    if (begin > text.size()) {
        return "";
    }
    const auto with = text.find("with");
    if (with == std::string::npos) {
        return text.substr(begin);
    }
    if (with <= begin) {
        return "";
    }
    return text.substr(begin, with - 1 - begin);
}

std::string CurlHttpUtils::getPhaseKey(RequestPhase::Phase phase) {
    switch (phase) {
        case Phase::ABOUT_TO_CONNECT:
            return "About to ";
        case Phase::PRE_CONNECT:
            return "  Trying ";
        case Phase::POST_CONNECT:
            return "Connected";
        case Phase::SSL_HANDSHAKE:
            return "handshake, Client hello";
        case Phase::POST_SSL_HANDSHAKE:
            return "SSL connection using";
        case Phase::SERVER_AUTH:
            return "Server auth using ";
        case Phase::PROXY_AUTH:
            return "Proxy auth using ";
        case Phase::CONNECTION:
            return "Connectio";
        default:
            return kUnknownPhase;
    }
}

std::set<std::pair<std::string, CurlHttpUtils::RequestPhase::Phase>> CurlHttpUtils::getPhaseMap() {
    std::set<std::pair<std::string, Phase>> phases;
    for (const Phase phase : {Phase::ABOUT_TO_CONNECT, Phase::PRE_CONNECT, Phase::POST_CONNECT, Phase::SSL_HANDSHAKE,
                              Phase::POST_SSL_HANDSHAKE, Phase::SERVER_AUTH, Phase::PROXY_AUTH, Phase::CONNECTION}) {
        phases.emplace(getPhaseKey(phase), phase);
    }
    return phases;
}

CurlHttpUtils::RequestPhase::Phase CurlHttpUtils::matchPhaseFromInfoData(const std::string& text) {
    if (text.empty()) {
        return Phase::UNKNOWN;
    }
    // Built once: libcurl reports a line of text many times per request.
    static const auto* const kPhases = new std::set<std::pair<std::string, Phase>>(getPhaseMap());
    for (const auto& [key, phase] : *kPhases) {
        if (text.size() >= key.size() && text.find(key) != std::string::npos) {
            return phase;
        }
    }
    return Phase::UNKNOWN;
}

CurlHttpUtils::RequestPhase::Phase CurlHttpUtils::matchPhase(const std::pair<curl_infotype, std::string>& info) {
    switch (info.first) {
        case CURLINFO_TEXT:
            return matchPhaseFromInfoData(info.second);
        case CURLINFO_HEADER_IN:
            return Phase::HEADER_IN;
        case CURLINFO_HEADER_OUT:
            return Phase::HEADER_OUT;
        case CURLINFO_DATA_IN:
            return Phase::DATA_IN;
        case CURLINFO_DATA_OUT:
            return Phase::DATA_OUT;
        case CURLINFO_SSL_DATA_IN:
            return Phase::SSL_DATA_IN;
        case CURLINFO_SSL_DATA_OUT:
            return Phase::SSL_DATA_OUT;
        default:
            return Phase::UNKNOWN;
    }
}

int CurlHttpUtils::curlTraceCallback(CURL* /*handle*/, curl_infotype type, char* data, std::size_t size,
                                     void* userData) {
    auto* requestData = static_cast<HttpRequestData*>(userData);
    if (requestData == nullptr || data == nullptr) {
        return 0;
    }
    if (type == CURLINFO_HEADER_OUT) {
        noteOutgoingRequest(*requestData, data, size);
        return 0;
    }
    // Only informational text has a phase worth acting on; headers, data and TLS records are never copied.
    if (type != CURLINFO_TEXT) {
        return 0;
    }
    try {
        std::string text(data, size);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        const Phase phase = matchPhase({type, text});
        if (phase != Phase::UNKNOWN && isOwnLine(phase, text, getPhaseKey(phase))) {
            if (const char* label = phaseLabel(phase); label != nullptr) {
                VYN_LOG_DEBUG(kLogger) << "Request " << requestData->formattedRequestID() << label << log::pii(text)
                                       << "'";
            } else if (phase == Phase::SERVER_AUTH || phase == Phase::PROXY_AUTH) {
                logAuthentication(*requestData, phase, text);
            }
        }
        vyn::wipeString(text);
    } catch (...) {
        // A trace line is never worth a transfer.
    }
    return 0;
}

void CurlHttpUtils::logOperationTiming(const std::shared_ptr<HttpRequestData>& requestData) {
    auto* const connection = requestData ? requestData->lentConnection() : nullptr;
    if (!connection) {
        VYN_LOG_ERROR(kLogger) << "Unable to log the operation timing. The provided HttpRequestData does not own an "
                                  "EasyCURLConnection";
        return;
    }
    if (!log::isEnabled(VYN_LOG_LEVEL_DEBUG)) {
        return;  // the figures are read and formatted for the debug line alone
    }
    static const std::pair<CURLINFO, const char*> kFigures[] = {
        {CURLINFO_NAMELOOKUP_TIME, "name lookup"},
        {CURLINFO_CONNECT_TIME, "connect"},
        {CURLINFO_APPCONNECT_TIME, "ssl connect"},
        {CURLINFO_PRETRANSFER_TIME, "pre-transfer"},
        {CURLINFO_STARTTRANSFER_TIME, "start-transfer"},
        {CURLINFO_TOTAL_TIME, "total"},
        {CURLINFO_REDIRECT_TIME, "redirect"},
    };
    std::stringstream out;
    out << "[";
    const char* separator = "";
    for (const auto& [info, name] : kFigures) {
        out << separator;
        printInfoElement(out, connection, info, name);
        separator = " ; ";
    }
    out << "]";
    VYN_LOG_DEBUG(kLogger) << "Request " << requestData->formattedRequestID()
                           << " network IO timestamps: " << out.str();
}

}  // namespace vyn::http
