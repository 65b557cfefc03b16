#include "platform/chain/TrustStore.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/chain/ChainEngine.h"
#include "platform/chain/TrustBits.h"
#include "support/CertificateMaker.h"
#include "support/TempDir.h"

namespace vyn::platform::chain {
namespace {

// The system's store is loaded once per process, so this is the only test of this program that may touch it: ctest
// runs every test in a process of its own.
TEST(TrustStoreTest, SystemStoreHonoursSslCertFileAndSslCertDir) {
    test::CertificateMaker maker;
    test::Certificate root = maker.make(test::CertSpec::root("Environment Root"));
    test::Certificate leaf = maker.make(test::CertSpec::server("env.chain.test", root));
    test::Certificate stranger =
        maker.make(test::CertSpec::server("stranger.chain.test", maker.make(test::CertSpec::root("Other Root"))));
    test::TempDir directory;
    const auto file = directory.write("roots.pem", root.pem());
    std::filesystem::create_directory(directory.path() / "empty");
    ::setenv("SSL_CERT_FILE", file.c_str(), 1);
    ::setenv("SSL_CERT_DIR", (directory.path() / "empty").c_str(), 1);

    auto engine = ChainEngine::systemEngine();
    auto trusted = engine->buildChain(leaf.x509(), nullptr, {});
    ASSERT_NE(trusted, nullptr);
    EXPECT_EQ(trusted->trustErrorStatus, trust::kRevocationStatusUnknown);  // trusted; it names no revocation data
    auto untrusted = engine->buildChain(stranger.x509(), nullptr, {});
    EXPECT_EQ(untrusted->trustErrorStatus & trust::kPartialChain, trust::kPartialChain);
    EXPECT_EQ(TrustStore::system(), TrustStore::system());
}

}  // namespace
}  // namespace vyn::platform::chain
