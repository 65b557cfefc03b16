#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vyn/common/Cookie.h"
#include "vyn/framework/Export.h"
#include "vyn/framework/SecureByteVector.h"
#include "vyn/framework/SecureString.h"
#include "vyn/http/IdentityMatchModel.h"

namespace vyn::http {

struct MultiformPart;

/// The method a request is sent with; a value without an enumerator sends a plain GET, and is named "unknown".
struct HttpMethod {
    enum Type : std::uint32_t {
        GET = 0,
        POST = 1,
        PUT = 2,
        DELETE = 3,
        OPTIONS = 4,
    };
};

/// How a request authenticates to the server; RESERVED and values without an enumerator send no authentication.
struct AuthenticationType {
    enum Type : std::uint32_t {
        NONE = 0,
        /// The credentials' user name and password, when credentials are set.
        HTTP_BASIC = 1,
        RESERVED = 2,
        /// "Authorization: Bearer " and the credentials' token, when a token is set.
        OAUTH = 3,
        /// The credentials' user name and password, or an empty user name without credentials.
        NTLM = 4,
    };
};

/// What a request authenticates with: the user name and password of Basic and NTLM, or the token of OAuth. The
/// secrets stay encrypted in memory until the transfer is configured.
struct Credentials {
    std::string userName;
    vyn::SecureString password;
    vyn::SecureString token;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// What one request sends, and what of it may appear in logs.
///
/// Shared, not copied, by every request built on it and by the state of each of its transfers. The host sets the
/// fields before it hands a request to an engine; nothing guards them while a transfer runs.
struct VYN_EXPORT HttpRequestOptions {
    /// Bits of acceptableProtocols.
    static constexpr unsigned int TLS_1_0 = 1;
    static constexpr unsigned int TLS_1_1 = 2;
    static constexpr unsigned int TLS_1_2 = 4;

    /// Bits of redactionFlags.
    static constexpr unsigned int REDACT_FILE_PATH = 1;
    static constexpr unsigned int REDACT_URL = 2;
    static constexpr unsigned int REDACT_URL_PATH = 4;

    explicit HttpRequestOptions(const std::string& url);

    bool cookieMandatory() const { return cookieMandatory_; }
    bool useSNI() const { return useSNI_; }
    void setUseSNI(bool useSNI) { useSNI_ = useSNI; }
    bool hasRedactionFlag(unsigned int flag) const { return (redactionFlags & flag) != 0; }

    /// "GET", "POST", "PUT", "DELETE", "OPTIONS", or "unknown".
    std::string methodToString() const;
    /// "[acceptable cryptographic protocols] " and " TLS_1_0", " TLS_1_1", " TLS_1_2" for the bits set.
    std::string acceptableProtocolsToString() const;

    std::string url;
    /// Sent as the body of POST and PUT when not empty.
    vyn::SecureString body;
    /// Sent as the body of POST and PUT when `body` is empty.
    vyn::SecureByteVector bodyBytes;
    int numRetries = 0;
    /// At most 5 redirects are followed.
    bool followRedirects = true;
    /// Milliseconds for the whole transfer; 0 is no limit.
    long transferTimeout = 0;
    /// Seconds below one byte a second after which a file transfer is aborted; 0 is 60.
    long lowTransferSpeedTimeout = 0;
    /// Milliseconds to connect; 0 is 60000.
    long connectionTimeout = 0;
    HttpMethod::Type method = HttpMethod::GET;
    /// Extra request headers, in the order sent.
    std::shared_ptr<HeaderList> headers = std::make_shared<HeaderList>();
    std::vector<vyn::common::Cookie> cookies;
    /// True: every cookie goes into the Cookie header whatever its domain and path. False: libcurl's cookie engine
    /// sends those that match.
    bool cookieMandatory_ = false;
    std::shared_ptr<Credentials> credentials;
    /// Use `identities` as the reference identities of the server certificate.
    bool useProvidedIdentity = false;
    std::vector<std::string> identities;
    /// The identity shown to the user when a certificate needs a decision.
    std::string displayIdentifier;
    AuthenticationType::Type authType = AuthenticationType::NONE;
    /// When not empty, the request is sent as a multipart form.
    std::vector<std::shared_ptr<MultiformPart>> multiformParts;
    IdentityMatchModel certIdentityValidationModel = IdentityMatchModel::SOFT_MATCH;
    /// The TLS versions allowed: TLS_1_0 | TLS_1_1 | TLS_1_2 by default.
    unsigned int acceptableProtocols = TLS_1_0 | TLS_1_1 | TLS_1_2;
    /// What logs must hide: REDACT_FILE_PATH, REDACT_URL, REDACT_URL_PATH.
    unsigned int redactionFlags = 0;
    /// Close the connection after the transfer instead of keeping it.
    bool forbidReuse = false;
    /// Let the URL set-up apply the TLS server-name rule for edge hosts.
    bool useSNI_ = false;
};

}  // namespace vyn::http
