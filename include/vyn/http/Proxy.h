#pragma once

#include <cstdint>
#include <string>

#include "vyn/framework/Export.h"
#include "vyn/framework/Mutex.h"
#include "vyn/framework/SecureString.h"

namespace vyn::http {

/// The protocol a proxy speaks; passed to libcurl as its proxy type.
struct ProxyType {
    enum Type : std::uint32_t {
        HTTP = 0,
        HTTP_1_0 = 1,
        SOCKS4 = 2,
        SOCKS4A = 3,
        SOCKS5 = 4,
        SOCKS5_HOSTNAME = 5,
    };
};

/// The authentication scheme offered to a proxy.
struct ProxyAuthentication {
    enum Type : std::uint32_t {
        /// Every scheme libcurl knows, except Internet Explorer's variant of Digest.
        ANY = 0,
        BASIC = 1,
        DIGEST = 2,
        NTLM = 3,
        NEGOTIATE = 4,
    };
};

/// One proxy server for a request: its address, protocol, credentials and bypass list.
///
/// A proxy with an empty server URL means that no proxy is used. One Proxy may be shared by the requests of one
/// system-proxy resolver and have credentials written into it while transfers read it: every member is safe on any
/// thread.
class VYN_EXPORT Proxy {
public:
    Proxy() = default;
    Proxy(const Proxy& other);
    Proxy& operator=(const Proxy& other);
    ~Proxy() = default;

    /// `url` is a host name or address, with or without a scheme before it and a port after it.
    void setProxyServer(const std::string& url, ProxyType::Type type);
    /// Shares the password's encrypted value; it is never decrypted here.
    void setAuthentication(const std::string& username, const vyn::SecureString& password,
                           ProxyAuthentication::Type type);
    void setBypassList(std::string bypassList);

    std::string getURL() const;
    std::string getBypassList() const;
    std::string getUsername() const;
    vyn::SecureString getPassword() const;
    ProxyType::Type getType() const;
    ProxyAuthentication::Type getAuthenticationType() const;

    /// A description for the log that never shows the credentials.
    std::string serialize() const;

private:
    mutable Mutex mutex_;
    std::string username_ VYN_GUARDED_BY(mutex_);
    vyn::SecureString password_ VYN_GUARDED_BY(mutex_);
    std::string serverUrl_ VYN_GUARDED_BY(mutex_);
    ProxyType::Type type_ VYN_GUARDED_BY(mutex_) = ProxyType::HTTP;
    ProxyAuthentication::Type authenticationType_ VYN_GUARDED_BY(mutex_) = ProxyAuthentication::ANY;
    std::string bypassList_ VYN_GUARDED_BY(mutex_);
};

}  // namespace vyn::http
