#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/util/CHandle.h"
#include "support/CertificateMaker.h"
#include "support/ScriptedHttpServer.h"
#include "vyn/cert/CertResult.h"

namespace vyn::test {

/// Decides on the peer inside a handshake, as the HTTP layer's verification callback does.
using VerifyPeer = std::function<cert::CertResult(const X509_STORE_CTX*)>;

struct HandshakeVerdict {
    /// What `verify` returned; the default when it threw.
    cert::CertResult result;
    bool handshakeCompleted = false;
};

namespace detail {

struct Verification {
    const VerifyPeer* verify;
    HandshakeVerdict* verdict;
};

extern "C" inline int verifyPeerInHandshake(X509_STORE_CTX* context, void* argument) noexcept {
    auto* verification = static_cast<Verification*>(argument);
    try {
        verification->verdict->result = (*verification->verify)(context);
    } catch (...) {
        return 0;
    }
    return verification->verdict->result.result == cert::CertResult::SUCCESS ? 1 : 0;
}

using SslContextPtr = CHandle<SSL_CTX, SSL_CTX_free>;
using SslPtr = CHandle<SSL, SSL_free>;

}  // namespace detail

/// Connects a plain OpenSSL client, asking for "localhost", to a loopback HTTPS server that presents `sent` (leaf
/// first), and lets `verify` decide on the peer inside the handshake. Blocks until the handshake ends.
inline HandshakeVerdict handshake(const Certificate& leaf, const std::vector<Certificate>& sent,
                                  const VerifyPeer& verify) {
    TlsIdentity identity{CertificateMaker::pemBundle(sent), leaf.keyPem()};
    ScriptedHttpServer server(identity);
    HandshakeVerdict verdict;
    detail::Verification verification{&verify, &verdict};

    const detail::SslContextPtr context(SSL_CTX_new(TLS_client_method()));
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context.get(), detail::verifyPeerInHandshake, &verification);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const detail::SslPtr ssl(SSL_new(context.get()));
        SSL_set_fd(ssl.get(), fd);
        SSL_set_tlsext_host_name(ssl.get(), "localhost");
        verdict.handshakeCompleted = SSL_connect(ssl.get()) == 1;
        SSL_shutdown(ssl.get());
    }
    ::close(fd);
    return verdict;
}

}  // namespace vyn::test
