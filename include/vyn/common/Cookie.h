#pragma once

#include <string>

#include "vyn/framework/Export.h"
#include "vyn/framework/SecureString.h"

namespace vyn::common {

/// One HTTP cookie as libcurl's cookie engine hands it out and takes it in: a line of the Netscape cookie-file
/// format, seven tab-separated fields (domain, tail-match flag, path, secure flag, expiry, name, value).
///
/// The value and the whole line are held encrypted; plain copies made while parsing are wiped. A cookie is a value
/// that is not changed after construction, so copies (which share the encrypted data) may be used on any thread.
class VYN_EXPORT Cookie {
public:
    /// An empty cookie.
    Cookie() = default;

    /// Parses one cookie-jar line. A line of fewer than seven fields is logged and gives an empty cookie; fields
    /// after the seventh are ignored but stay part of the line.
    explicit Cookie(const std::string& rawFormat);

    std::string getName() const { return name; }
    /// The domain without the "#HttpOnly_" marker that libcurl puts in front of an HttpOnly cookie's domain.
    std::string getDomain() const;
    std::string getPath() const { return path; }
    /// Seconds since 1970, within the signed 32-bit range; 0 for a session cookie or an unreadable field.
    long getExpirationDate() const { return expirationDate; }
    bool isTailMatchAllowed() const { return tailMatchAllowed; }
    bool isSecureConnectionRequired() const { return secureConnectionRequired; }

    /// The value in plain text, up to its first NUL.
    std::string getValue() const;
    /// The whole line as parsed, marker included, up to its first NUL.
    std::string getRawFormat() const;

    /// True for a cookie that was never parsed successfully.
    bool isEmpty() const { return rawFormat.isEmpty(); }

    /// Equal when the lines are equal byte for byte; the fields read from them are not compared.
    bool operator==(const Cookie& other) const;
    bool operator!=(const Cookie& other) const { return !(*this == other); }

private:
    void parse(const std::string& line);

    vyn::SecureString rawFormat;
    std::string name;
    vyn::SecureString value;
    std::string domain;
    std::string path;
    bool tailMatchAllowed = false;
    bool secureConnectionRequired = false;
    long expirationDate = 0;
};

}  // namespace vyn::common
