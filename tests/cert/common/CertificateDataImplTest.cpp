/*
 * Checks what certificate data holds when it is built from a single certificate, a verification
 * context or a container. The fixture issues a root, an intermediate and a leaf, and can wrap them
 * in an OpenSSL context the way a handshake would. The tests compare the resulting PEM chain,
 * common name and fingerprint with values taken straight from the certificates. Null input must
 * still give a usable, empty object.
 */
#include "cert/common/CertificateDataImpl.h"

#include <gtest/gtest.h>

#include "support/CertificateMaker.h"
#include "support/LogCapture.h"
#include "vyn/cert/CertContainer.h"
#include "vyn/cert/CertificateValidityCache.h"

namespace vyn::cert {
namespace {

using test::CertSpec;

// Frees the stack but not the certificates in it. sk_X509_push takes no reference, so releasing
// the elements here as well would free certificates that the fixture still owns.
void freeStack(STACK_OF(X509) * stack) {
    sk_X509_free(stack);
}

class CertificateDataTest : public ::testing::Test {
protected:
    /// A verification context as the TLS layer builds it: the leaf as target, the peer's list as untrusted.
    X509_STORE_CTX* contextFor(const test::Certificate& target, const std::vector<const test::Certificate*>& peer) {
        // The stack is a member and keeps what was pushed, so a second call in the same test would
        // add to the first call's list.
        for (const auto* certificate : peer) {
            sk_X509_push(untrusted_.get(), certificate->x509());
        }
        // The context keeps the pointer to the untrusted stack without copying it, so the stack
        // has to stay alive as long as the context is read.
        EXPECT_EQ(X509_STORE_CTX_init(context_.get(), store_.get(), target.x509(), untrusted_.get()), 1);
        return context_.get();
    }

    // Declaration order matters: the maker must exist first, and each issuer must be made before
    // the certificate it signs.
    test::CertificateMaker maker;
    test::Certificate root = maker.make(CertSpec::root("Data Root"));
    test::Certificate intermediate = maker.make(CertSpec::intermediate("Data Intermediate", root));
    test::Certificate leaf = maker.make(CertSpec::server("host.alpha.test", intermediate));
    CertificateDataFactory factory;

private:
    // Members are destroyed in reverse order, so the context goes before the store it points to.
    CHandle<X509_STORE, X509_STORE_free> store_{X509_STORE_new()};
    CHandle<X509_STORE_CTX, X509_STORE_CTX_free> context_{X509_STORE_CTX_new()};
    CHandle<STACK_OF(X509), freeStack> untrusted_{sk_X509_new_null()};
};

TEST_F(CertificateDataTest, FromCertificateOutlivesIt) {
    std::shared_ptr<CertificateData> data;
    std::string pem;
    std::string fingerprint;
    {
        // This certificate is destroyed at the end of the block. The checks below therefore pass
        // only if the data holds what it needs itself.
        auto own = maker.make(CertSpec::server("own.alpha.test", intermediate));
        pem = own.pem();
        fingerprint = CertificateValidityCache::generateFingerprint(own.x509());
        data = factory.buildCertificateData(static_cast<const X509*>(own.x509()));
    }
    EXPECT_EQ(data->getFingerprint(), fingerprint);
    // A SHA-1 digest has 20 bytes and each takes three characters, two digits and a blank: 20 * 3
    // = 60.
    EXPECT_EQ(fingerprint.size(), 60u);
    EXPECT_EQ(data->getCommonName(), "own.alpha.test");
    const auto chain = data->getCertificateChain();
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0], pem);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(chain[0].rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
    EXPECT_EQ(chain[0].back(), '\n');
}

TEST_F(CertificateDataTest, FromContextListsThePeerChainAsReceived) {
    auto* context = contextFor(leaf, {&leaf, &intermediate});
    // The leaf is expected twice: first as the context's target, then as the first entry of the
    // peer's list. Duplicates are kept.
    const std::vector<std::string> expected{leaf.pem(), leaf.pem(), intermediate.pem()};

    auto fromContext = factory.buildCertificateData(static_cast<const X509_STORE_CTX*>(context));
    EXPECT_EQ(fromContext->getCertificateChain(), expected);
    EXPECT_EQ(fromContext->getCommonName(), "host.alpha.test");
    EXPECT_EQ(fromContext->getFingerprint(), CertificateValidityCache::generateFingerprint(leaf.x509()));

    // Going through a container must give the same chain as reading the context directly.
    auto fromContainer = factory.buildCertificateData(
        CertContainerFactory().buildCertContainer(static_cast<const X509_STORE_CTX*>(context)));
    EXPECT_EQ(fromContainer->getCertificateChain(), expected);
    auto fromLeafContainer =
        factory.buildCertificateData(CertContainerFactory().buildCertContainer(static_cast<const X509*>(leaf.x509())));
    EXPECT_EQ(fromLeafContainer->getCertificateChain(), std::vector<std::string>{leaf.pem()});
}

// Callers get an object even for null input, so they can read it without a null check. The casts
// choose the overload, since a bare nullptr would fit several.
TEST_F(CertificateDataTest, NothingToReadGivesEmptyData) {
    test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    const std::shared_ptr<CertificateData> empties[] = {
        factory.buildCertificateData(static_cast<const X509*>(nullptr)),
        factory.buildCertificateData(static_cast<const X509_STORE_CTX*>(nullptr)),
        factory.buildCertificateData(CertContainerFactory().buildCertContainer(static_cast<const X509*>(nullptr))),
        factory.buildCertificateData(std::shared_ptr<CertContainer>()),
    };
    for (const auto& data : empties) {
        EXPECT_EQ(data->getFingerprint(), "");
        EXPECT_EQ(data->getCommonName(), "");
        EXPECT_TRUE(data->getCertificateChain().empty());
    }
    EXPECT_TRUE(capture.contains("The provided X509 pointer is NULL"));
    EXPECT_TRUE(capture.contains("The provided X509_STORE_CTX pointer is NULL"));
    EXPECT_TRUE(capture.contains("The provided CertContainer doesn't contain a valid certificate"));
}

// With two common names the first wins, and with none the result is empty.
TEST_F(CertificateDataTest, CommonNameIsTheFirstAndEndsAtNul) {
    const struct {
        CertSpec spec;
        std::string commonName;
    } cases[] = {
        {{.organization = "No Name", .issuer = &root}, ""},
        {{.commonName = "first.test", .moreCommonNames = {"second.test"}, .issuer = &root}, "first.test"},
        {{.commonName = std::string("cut.test\0rest", 13), .issuer = &root}, "cut.test"},
    };
    for (const auto& c : cases) {
        // The temporary certificate lives until the end of the full expression, so its pointer is
        // still valid while the name is read. The length 13 in the last case counts "cut.test"
        // (8), the NUL (1) and "rest" (4); without it the string would end at the NUL before
        // reaching the certificate.
        EXPECT_EQ(CertificateDataImpl(maker.make(c.spec).x509()).getCommonName(), c.commonName);
    }
}

}  // namespace
}  // namespace vyn::cert
