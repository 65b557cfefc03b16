#pragma once

#include <string>

#include <curl/curl.h>

#include "http/tls/SslUtils.h"

namespace vyn::http {

class HttpRequestData;

// A request's TLS connections are verified for what the request expects of its server, and a connection that was
// verified for something else never carries it. These run on the thread that performs the request's transfer.

/// The URL whose parse libcurl connects by on the hop it is on: the one the handle was given, or after a redirect
/// the effective URL. Every host that a connection is checked against is read from it.
std::string hopUrl(CURL* handle, const HttpRequestData& requestData);

/// What the request expects of the server's certificate on a connection to `host`, as libcurl parsed it.
ConnectionIdentity expectedConnectionIdentity(const HttpRequestData& requestData, const std::string& host);

/// Whether `recorded` is expectedConnectionIdentity of the request and `host`, compared in place: a request asks
/// before every transfer, and building what it expects copies every name of it.
bool expectsConnectionIdentity(const HttpRequestData& requestData, const std::string& host,
                               const ConnectionIdentity& recorded);

/// At configuration: asks for a fresh connection when a kept one to the request's host was verified for another
/// identity, so that the request is verified anew rather than refused.
void avoidConnectionsVerifiedOtherwise(CURL* handle, HttpRequestData& requestData);
/// What avoidConnectionsVerifiedOtherwise sets CURLOPT_FRESH_CONNECT by, for the configuration that sets the
/// option itself: it forgets an earlier refusal and logs why a connection of its own is needed.
bool needsFreshConnection(HttpRequestData& requestData);

/// Before each request of the transfer, on a new or reused connection and after each redirect: false, and the
/// refusal recorded in the request data, when the connection is TLS and was not verified for the request.
bool mayUseConnection(CURL* handle, HttpRequestData& requestData);

/// The code the transfer ended with, reading a refused connection as the failed handshake it stands for.
CURLcode codeAfterConnectionRefusal(const HttpRequestData& requestData, CURLcode code);

}  // namespace vyn::http
