#include "vyn/http/ConnectionInformation.h"

#include <algorithm>
#include <limits>

#include <curl/curl.h>

#include "framework/util/CHandle.h"
#include "platform/curl/CurlOption.h"
#include "platform/logger/Log.h"
#include "vyn/common/DefaultPoliciesStore.h"
#include "vyn/ip/HostnameValidator.h"
#include "vyn/ip/IpUtils.h"

namespace vyn::ip {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils.ip");

using CurlEasyPtr = CHandle<CURL, curl_easy_cleanup>;
using Family = IpFamilyPreferencePolicy::PolicyValue;

constexpr unsigned long kLargestTimeout = std::numeric_limits<std::int32_t>::max();
// libcurl refuses time-outs whose milliseconds do not fit a signed 32-bit value.
constexpr long kLargestCurlTimeoutSeconds = 2147483;

bool isCouldNotConnect(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_INTERFACE_FAILED:
            return true;
        default:
            return false;
    }
}

template <class Value>
bool setOption(CURL* curl, CURLoption option, Value value, const char* failure) {
    const CURLcode code = platform::setCurlOption(curl, option, value);
    if (code != CURLE_OK) {
        VYN_LOG_WARNING(kLogger) << failure << static_cast<int>(code);
        return false;
    }
    return true;
}

/// The proxy decision is only logged: the probe asks whether the host itself answers, so it never takes a proxy,
/// neither one of the system's nor one that libcurl would read from the environment.
bool setProxyOptions(CURL* curl, const std::string& url, bool thruProxy) {
    constexpr const char* kFailure = "Curl was unable to set the no proxy option on the request: ";
    if (!setOption(curl, CURLOPT_PROXY, "", kFailure)) {
        return false;
    }
    if (thruProxy) {
        VYN_LOG_DEBUG(kLogger) << "No proxy found for the request: " << vyn::log::pii(url);
    }
    VYN_LOG_WARNING(kLogger) << "Set the no proxy option on the request: " << vyn::log::pii(url);
    return setOption(curl, CURLOPT_NOPROXY, "*", kFailure);
}

bool setCurlOptions(CURL* curl, const std::string& url, long port, long timeoutSeconds, bool thruProxy) {
    timeoutSeconds = std::min(timeoutSeconds, kLargestCurlTimeoutSeconds);
    return setOption(curl, CURLOPT_DEFAULT_PROTOCOL, "http",
                     "Curl was unable to set the DEFAULT_PROTOCOL option on the request: ") &&
           setOption(curl, CURLOPT_URL, url.c_str(), "Curl was unable to set the URL option on the request: ") &&
           setProxyOptions(curl, url, thruProxy) &&
           setOption(curl, CURLOPT_PORT, port, "Curl was unable to set the port option on the request: ") &&
           setOption(curl, CURLOPT_PROTOCOLS_STR, "http",
                     "Curl was unable to set the protocols option on the request: ") &&
           setOption(curl, CURLOPT_CONNECT_ONLY, 1L,
                     "Curl was unable to set the connect only option on the request: ") &&
           setOption(curl, CURLOPT_SSL_VERIFYPEER, 0L,
                     "Curl was unable to set the verify peer option on the request: ") &&
           setOption(curl, CURLOPT_SSL_VERIFYHOST, 0L,
                     "Curl was unable to set the verify host option on the request: ") &&
           setOption(curl, CURLOPT_CONNECTTIMEOUT, timeoutSeconds,
                     "Curl was unable to set the connection timeout option on the request: ") &&
           setOption(curl, CURLOPT_TIMEOUT, timeoutSeconds,
                     "Curl was unable to set the timeout option on the request: ") &&
           setOption(curl, CURLOPT_NOSIGNAL, 1L, "Curl was unable to set the no signal option on the request: ") &&
           // Without it libcurl waits for its resolver thread on clean-up, and a silent name server then holds
           // the probe far beyond its time-out.
           setOption(curl, CURLOPT_QUICK_EXIT, 1L, "Curl was unable to set the quick exit option on the request: ");
}

}  // namespace

std::ostream& operator<<(std::ostream& os, ConnectionInformationResult::Result result) {
    switch (result) {
        case ConnectionInformationResult::Success:
            return os << "Success";
        case ConnectionInformationResult::ErrorInvalidParameter:
            return os << "ErrorInvalidParameter";
        case ConnectionInformationResult::ErrorCouldNotConnect:
            return os << "ErrorCouldNotConnect";
        case ConnectionInformationResult::ErrorInternal:
            return os << "ErrorInternal";
    }
    return os << static_cast<std::int32_t>(result);
}

std::ostream& operator<<(std::ostream& os, const ConnectionInformationResult& result) {
    return os << "Result " << result.result << ", localAddress " << result.localAddress << ", destinationAddress "
              << result.destinationAddress;
}

ConnectionInformation::ConnectionInformation(bool followsDefaultPolicies) : PolicyDriven(followsDefaultPolicies) {}

ConnectionInformation::~ConnectionInformation() = default;

std::shared_ptr<ConnectionInformation> ConnectionInformation::buildConnectionInformation() {
    std::shared_ptr<ConnectionInformation> probe(new ConnectionInformation(true));
    common::DefaultPoliciesStore::registerForDefaultPoliciesChanges(probe);
    return probe;
}

std::shared_ptr<ConnectionInformation> ConnectionInformation::buildConnectionInformationWithStaticPolicy(
    std::shared_ptr<common::Policy> policy) {
    std::shared_ptr<ConnectionInformation> probe(new ConnectionInformation(false));
    probe->addPolicy(std::move(policy));
    return probe;
}

ConnectionInformationResult ConnectionInformation::getConnectionInformationForHost(const std::string& host,
                                                                                   unsigned long port,
                                                                                   unsigned long timeoutSeconds,
                                                                                   bool thruProxy,
                                                                                   Family::Value family) const {
    VYN_LOG_DEBUG(kLogger) << "hostname '" << vyn::log::pii(host) << "' port '" << port << "' timeout '"
                           << timeoutSeconds << "' thruProxy '" << (thruProxy ? 1 : 0) << "' policyValue '"
                           << static_cast<std::uint32_t>(family) << "'";
    ConnectionInformationResult result(ConnectionInformationResult::ErrorInvalidParameter,
                                       IpAddress::createIpAddress(""), IpAddress::createIpAddress(""));
    if (timeoutSeconds > kLargestTimeout) {
        VYN_LOG_WARNING(kLogger) << "A timeout greater than " << kLargestTimeout << " has been passed in.";
        return result;
    }
    if (port < 1 || port > 65535) {
        VYN_LOG_WARNING(kLogger) << "An invalid port has been passed in, cannot connect to the remote endpoint. "
                                    "Ensure the port is between 1 and 65535.";
        return result;
    }
    if (!HostnameValidator::isValidHostname(host)) {
        VYN_LOG_WARNING(kLogger) << "The hostname '" << vyn::log::pii(host) << "' is not valid.";
        return result;
    }
    const bool bareIpv6 =
        IpUtils::isIpv6Address(host) && host.find('[') == std::string::npos && host.find(']') == std::string::npos;
    const std::string url = bareIpv6 ? "[" + host + "]" : host;

    result.result = ConnectionInformationResult::ErrorInternal;
    CurlEasyPtr curl(curl_easy_init());
    if (!curl) {
        VYN_LOG_WARNING(kLogger) << "Curl was unable to create an easy handle.";
        return result;
    }
    if (!setCurlOptions(curl.get(), url, static_cast<long>(port), static_cast<long>(timeoutSeconds), thruProxy)) {
        VYN_LOG_DEBUG(kLogger) << result;
        return result;
    }
    if (family == Family::IPV4_ONLY || family == Family::IPV6_ONLY) {
        const bool v4 = family == Family::IPV4_ONLY;
        if (platform::setCurlOption(curl.get(), CURLOPT_IPRESOLVE,
                                    static_cast<long>(v4 ? CURL_IPRESOLVE_V4 : CURL_IPRESOLVE_V6)) != CURLE_OK) {
            VYN_LOG_WARNING(kLogger) << "Curl was unable to set the ipresolve option " << (v4 ? "v4." : "v6.");
            return result;
        }
    } else {
        // Reading policies takes the set's lock but changes nothing.
        auto* self = const_cast<ConnectionInformation*>(this);
        const std::shared_ptr<common::Policy> policy =
            self->getPolicy(common::Policy::PolicyNature::IP_FAMILY_PREFERENCE);
        if (!policy || policy->getNature() == common::Policy::PolicyNature::UNKNOWN) {
            VYN_LOG_WARNING(kLogger) << "IP family policy not available.";
        } else if (static_cast<const IpFamilyPreferencePolicy&>(*policy).enforce(curl.get()) !=
                   common::Policy::PolicyEnforcingResult::SUCCESS) {
            if (!self->policyFailureCanBeIgnored(policy)) {
                VYN_LOG_WARNING(kLogger) << "IP family policy enforcement failed and policy cannot be ignored.";
                return result;
            }
            VYN_LOG_DEBUG(kLogger) << "IP family policy enforcement failed but the policy can be ignored.";
        }
    }

    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) {
        VYN_LOG_WARNING(kLogger) << "Curl was unable to perform the request and returned result code: "
                                 << static_cast<int>(code);
        result.result = isCouldNotConnect(code) ? ConnectionInformationResult::ErrorCouldNotConnect
                                                : ConnectionInformationResult::ErrorInternal;
    } else {
        std::string local;
        std::string remote;
        if (IpUtils::getIpAddressesFromCurl(curl.get(), local, remote)) {
            result.localAddress = IpAddress::createIpAddress(local);
            result.destinationAddress = IpAddress::createIpAddress(remote);
        }
        result.result = ConnectionInformationResult::Success;
    }
    VYN_LOG_DEBUG(kLogger) << result;
    return result;
}

}  // namespace vyn::ip
