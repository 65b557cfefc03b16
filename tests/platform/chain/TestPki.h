#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/chain/ChainEngine.h"
#include "support/CertificateMaker.h"
#include "support/ScriptedHttpServer.h"

namespace vyn::test {

inline std::string bytes(const std::vector<unsigned char>& data) {
    return std::string(data.begin(), data.end());
}

/// A root that the engine trusts, an intermediate, and a loopback server for their CRLs, OCSP answers and the
/// intermediate's caIssuers location. What the server answers can be changed while it runs.
class Pki {
public:
    Pki() {
        root = maker.make(CertSpec::root("Chain Test Root"));
        CertSpec intermediateSpec = CertSpec::intermediate("Chain Test CA", root);
        intermediateSpec.crlUrl = server.url("/root.crl");
        intermediate = maker.make(intermediateSpec);
        server.fallback([this](const ReceivedRequest& request) { return serve(request); });
        engine = std::make_shared<platform::chain::ChainEngine>(
            platform::chain::TrustStore::fromCertificates({root.x509()}));
    }

    CertSpec leafSpec(const std::string& name) {
        CertSpec spec = CertSpec::server(name, intermediate);
        spec.crlUrl = server.url("/ca.crl");
        return spec;
    }

    /// A leaf whose revocation is told by this PKI's CRL, or with `ocsp` by its OCSP responder alone, which then
    /// answer as `crl` and `ocspAnswer` say.
    Certificate revocableLeaf(const std::string& name, bool ocsp, bool revoked, CrlSpec crl, OcspSpec ocspAnswer) {
        CertSpec spec = leafSpec(name);
        if (ocsp) {
            spec.crlUrl.clear();
            spec.ocspUrl = server.url("/ocsp");
        }
        spec.revoked = revoked;
        Certificate leaf = maker.make(spec);
        setCrlSpec(std::move(crl));
        setOcspSpec(std::move(ocspAnswer));
        return leaf;
    }

    std::unique_ptr<platform::chain::Chain> build(const Certificate& leaf, const std::vector<X509*>& helpers,
                                                  platform::chain::BuildOptions options = {}) {
        STACK_OF(X509)* stack = sk_X509_new_null();
        for (X509* helper : helpers) {
            sk_X509_push(stack, helper);
        }
        auto chain = engine->buildChain(leaf.x509(), stack, options);
        sk_X509_free(stack);
        return chain;
    }

    void setCrlSpec(CrlSpec spec) {
        std::lock_guard lock(mutex_);
        crlSpec_ = std::move(spec);
    }
    void setOcspSpec(OcspSpec spec) {
        std::lock_guard lock(mutex_);
        ocspSpec_ = std::move(spec);
    }

    CertificateMaker maker;
    ScriptedHttpServer server;
    Certificate root;
    Certificate intermediate;
    std::shared_ptr<platform::chain::ChainEngine> engine;

private:
    Answer serve(const ReceivedRequest& request) {
        std::lock_guard lock(mutex_);
        if (request.path == "/root.crl") {
            return {200, bytes(maker.crl(root, crlSpec_)), "application/pkix-crl"};
        }
        if (request.path == "/ca.crl") {
            return {200, bytes(maker.crl(intermediate, crlSpec_)), "application/pkix-crl"};
        }
        if (request.path == "/ocsp") {
            std::vector<unsigned char> body(request.body.begin(), request.body.end());
            return {200, bytes(maker.ocspResponse(intermediate, body, ocspSpec_)), "application/ocsp-response"};
        }
        if (request.path == "/ca.cer") {
            return {200, bytes(intermediate.der()), "application/pkix-cert"};
        }
        return {404};
    }

    std::mutex mutex_;
    CrlSpec crlSpec_{};
    OcspSpec ocspSpec_{};
};

}  // namespace vyn::test
