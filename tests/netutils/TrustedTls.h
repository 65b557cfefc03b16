#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/CertificateMaker.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"
#include "vyn/platform/PlatformSettings.h"

namespace vyn::netutils::test {

/// One test root, trusted by the library for the whole process (the trust store is read once), with a loopback
/// server for its revocation list, and a server identity under it for "localhost" and the edge name of the domain
/// "corp.test".
struct TrustedTls {
    static const TrustedTls& get() {
        static const auto* const tls = new TrustedTls;
        return *tls;
    }

    vyn::test::TlsIdentity server;
    /// A server identity under a root nobody trusts.
    vyn::test::TlsIdentity untrusted;

private:
    TrustedTls() {
        root_ = maker_.make(vyn::test::CertSpec::root("Netutils Test Root"));
        crlServer_.answer("GET", "/root.crl", {200, bytes(maker_.crl(root_)), "application/pkix-crl"});
        auto spec = vyn::test::CertSpec::server("localhost", root_);
        spec.dnsNames = {"localhost", "movra-edge.corp.test"};
        spec.crlUrl = crlServer_.url("/root.crl");
        const auto leaf = maker_.make(spec);
        server = {leaf.pem() + root_.pem(), leaf.keyPem()};

        const auto stranger = maker_.make(vyn::test::CertSpec::root("Stranger Root"));
        const auto strangersLeaf = maker_.make(vyn::test::CertSpec::server("localhost", stranger));
        untrusted = {strangersLeaf.pem() + stranger.pem(), strangersLeaf.keyPem()};

        platform::PlatformSettings::setTrustFile(directory_.write("trust.pem", root_.pem()).string());
        // The object lives as long as the process, so its folder goes at exit rather than with it.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(get().directory_.path(), ignored);
        });
    }

    static std::string bytes(const std::vector<unsigned char>& data) { return {data.begin(), data.end()}; }

    vyn::test::CertificateMaker maker_;
    vyn::test::Certificate root_;
    vyn::test::ScriptedHttpServer crlServer_;
    vyn::test::TempDir directory_{"vyn-netutils-trust"};
};

}  // namespace vyn::netutils::test
