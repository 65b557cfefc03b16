#include "common/text/TextUtils.h"
#include "framework/util/Ascii.h"
#include "http/curl/CurlHttpUtils.h"
#include "http/transfer/EasyCURLConnection.h"
#include "http/transfer/HttpRequestData.h"
#include "ip/address/CurlAddressText.h"
#include "platform/curl/CurlOption.h"
#include "platform/logger/Log.h"
#include "vyn/framework/SecureString.h"
#include "vyn/framework/SecureWipe.h"
#include "vyn/http/HttpUtils.h"
#include "vyn/ip/IpUtils.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

std::string offeredProxyScheme(long offered) {
    if ((offered & CURLAUTH_NEGOTIATE) != 0) {
        return "NEGOTIATE";
    }
    if ((offered & CURLAUTH_NTLM) != 0) {
        return "NTLM";
    }
    if ((offered & CURLAUTH_BASIC) != 0) {
        return "BASIC";
    }
    return "NONE";
}

const ip::IpAddress& readAddress(EasyCURLConnection::ReadAddress& read, std::string_view text) {
    if (text != read.text) {
        std::string changed(text);
        read.address = ip::IpAddress::createIpAddress(changed);
        read.text = std::move(changed);
    }
    return read.address;
}

}  // namespace

bool CurlHttpUtils::getResponseCode(HttpRequestData* requestData) {
    auto* const connection = requestData != nullptr ? requestData->lentConnection() : nullptr;
    if (!connection) {
        VYN_LOG_ERROR(kLogger) << "Unable to get the response code. The provided HttpRequestData does not own an "
                                  "EasyCURLConnection";
        return false;
    }
    long connectCode = 0;
    if (curl_easy_getinfo(connection->get(), CURLINFO_HTTP_CONNECTCODE, &connectCode) == CURLE_OK) {
        requestData->response.connectCode = connectCode;
    } else {
        connectCode = 0;
    }
    if (connectCode == 407) {
        long offered = 0;
        if (curl_easy_getinfo(connection->get(), CURLINFO_PROXYAUTH_AVAIL, &offered) == CURLE_OK) {
            requestData->response.proxyAuthenticationScheme = offeredProxyScheme(offered);
        }
    }
    long code = 0;
    if (const CURLcode result = curl_easy_getinfo(connection->get(), CURLINFO_RESPONSE_CODE, &code);
        result != CURLE_OK) {
        VYN_LOG_WARNING(kLogger) << "Unable to get the response code: " << static_cast<int>(result) << " for request "
                                 << requestData->formattedRequestID() << ".";
        return false;
    }
    requestData->response.code = code;
    return true;
}

bool CurlHttpUtils::getIpAddress(const std::shared_ptr<HttpRequestData>& requestData) {
    auto* const connection = requestData ? requestData->lentConnection() : nullptr;
    if (!connection) {
        return false;
    }
    // Read as IpUtils::getIpAddressesFromCurl reads them, and compared with the last transfer's in libcurl's text.
    const std::string_view local = ip::getIpAddressStringFromCurl(connection->get(), CURLINFO_LOCAL_IP);
    const std::string_view remote = ip::getIpAddressStringFromCurl(connection->get(), CURLINFO_PRIMARY_IP);
    if (local.empty() && remote.empty()) {
        return false;
    }
    requestData->response.localAddress = readAddress(connection->localAddress, local);
    requestData->response.remoteAddress = readAddress(connection->remoteAddress, remote);
    return true;
}

bool CurlHttpUtils::resetCurlPassword(const std::shared_ptr<HttpRequestData>& requestData) {
    const auto options = requestData->requestWrapper.request->getOptions();
    auto* const connection = requestData->lentConnection();
    if (!options->credentials || !connection) {
        return false;
    }
    vyn::SecureBuffer password;
    options->credentials->password.decryptInto(password);
    std::string blanked = options->credentials->userName + ":" + std::string(password.length(), ' ');
    platform::setCurlOption(connection->get(), CURLOPT_USERPWD, blanked.c_str());
    vyn::wipeString(blanked);
    return true;
}

bool CurlHttpUtils::isResponseSuccessful(int code) {
    return code == 200;
}

bool CurlHttpUtils::isFileProtocol(const std::string& url) {
    return HttpUtils::extractProtocolFromHttpUrl(url) == "file";
}

bool CurlHttpUtils::isValidCurlString(const char* data, std::size_t size, std::size_t count) {
    return data != nullptr && size != 0 && count != 0 && size * count >= 2;
}

std::string CurlHttpUtils::getSslVersion(const std::string& line) {
    const auto key = line.find(getPhaseKey(RequestPhase::SSL_HANDSHAKE));
    if (key == std::string::npos) {
        return "";
    }
    const std::string before = line.substr(0, key);
    const auto comma = before.find(',');
    return comma == std::string::npos ? "" : before.substr(0, comma);
}

std::string CurlHttpUtils::getCipherSuite(const std::string& line) {
    const std::string key = getPhaseKey(RequestPhase::POST_SSL_HANDSHAKE);
    const auto found = line.find(key);
    if (found == std::string::npos || line.size() < found + key.size() + 2) {
        return "";
    }
    return line.substr(found + key.size() + 1);
}

std::string CurlHttpUtils::getResolvedIp(const std::string& line) {
    const std::string key = getPhaseKey(RequestPhase::PRE_CONNECT);
    const auto found = line.find(key);
    if (found == std::string::npos || line.size() <= found + key.size()) {
        return "";
    }
    return normalizeIp(line.substr(found + key.size()));
}

std::string CurlHttpUtils::normalizeIp(const std::string& text) {
    std::string address = common::trimWhitespace(text);
    if (const auto ellipsis = address.find("..."); ellipsis != std::string::npos) {
        address = common::trimWhitespace(address.substr(0, ellipsis));
    }
    if (ip::IpUtils::isIpAddress(address) || HttpUtils::checkUrlForIpV6("http://" + address)) {
        return address;
    }
    return "";
}

std::pair<std::string, std::string> buildHeaderPair(std::string_view line) {
    std::string_view name;
    std::string_view value;
    if (!splitHeaderLine(line, name, value)) {
        VYN_LOG_WARNING(kLogger) << "Unexpected condition: cannot parse header : " << line;
        return {};
    }
    return {std::string(name), std::string(value)};
}

void clearIdentityInformationOnRedirect(HttpRequestData* requestData, bool hostChanged) {
    auto& identity = requestData->identityInformation;
    if (!identity.identifierToDisplay.empty()) {
        VYN_LOG_INFO(kLogger) << "resetting the identifier to display on redirect";
        identity.identifierToDisplayDerived = false;
        identity.identifierToDisplay.clear();
    }
    if (hostChanged && !identity.serverCurlFqdn.empty()) {
        VYN_LOG_INFO(kLogger) << "resetting the server Curl FQDN on redirect";
        identity.serverCurlFqdn.clear();
    }
    const auto options = requestData->requestWrapper.request->getOptions();
    if (options->certIdentityValidationModel == IdentityMatchModel::STRICT_MATCH && options->useProvidedIdentity) {
        VYN_LOG_INFO(kLogger) << "certIdentityValidationModel is set to STRICT and custom identities have been "
                                 "provided, the identity information will not be cleared on redirect";
    } else if (!identity.customReferenceIdentifiers.empty()) {
        VYN_LOG_INFO(kLogger) << "custom reference identifiers were specified, but the server hostname will be used "
                                 "as the request has been redirected";
        identity.referenceIdentifiersDerived = false;
        identity.customReferenceIdentifiers.clear();
        identity.givenReferenceIdentifierCount = 0;
        if (hostChanged) {
            identity.serverCurlFqdn.clear();
        }
    }
    if (hostChanged) {
        requestData->forgetServerIdentities();
    }
}

}  // namespace vyn::http
