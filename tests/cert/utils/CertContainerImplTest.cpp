/*
 * Checks the container that wraps either a single certificate or a verification context behind one
 * interface. The factory overload chosen by the pointer type fixes which kind it is, and that
 * decides whether a chain can be had. Null input still gives a container, but one that reports
 * itself invalid.
 */
#include "cert/utils/CertContainerImpl.h"

#include <gtest/gtest.h>

#include "support/CertificateMaker.h"
#include "support/LogCapture.h"

namespace vyn::cert {
namespace {

// The cast picks the overload, because a bare nullptr would fit the certificate and the context
// alike. The container counts as a leaf container even though it holds nothing.
TEST(CertContainer, FromNullLeaf) {
    test::LogCapture capture(VYN_LOG_LEVEL_ERROR);
    auto container = CertContainerFactory().buildCertContainer(static_cast<const X509*>(nullptr));
    EXPECT_TRUE(container->isLeafCert());
    EXPECT_FALSE(container->isValid());
    EXPECT_FALSE(container->hasValidLeafCert());
    EXPECT_EQ(container->getLeafCert(), nullptr);
    EXPECT_TRUE(capture.contains("Unexpected condition. Unable to return a leaf cert when hasValidLeafCert fails"));
}

TEST(CertContainer, FromLeafKeepsItAliveAndHasNoChain) {
    test::CertificateMaker maker;
    std::shared_ptr<CertContainer> container;
    // Outlives the certificate object below, so that the address can be compared afterwards.
    const X509* leaf = nullptr;
    {
        auto certificate = maker.make(test::CertSpec::root("Held"));
        leaf = certificate.x509();
        container = CertContainerFactory().buildCertContainer(static_cast<const X509*>(certificate.x509()));
    }
    ASSERT_TRUE(container->isValid());
    EXPECT_EQ(container->getLeafCert(), leaf);
    // Reads the certificate after its first owner is gone, which works only if the container holds
    // a reference of its own.
    EXPECT_NE(X509_get_subject_name(container->getLeafCert()), nullptr);

    // The copy needs its own reference too: the original container is released on the next line.
    CertContainerImpl copy(*static_cast<CertContainerImpl*>(container.get()));
    container.reset();
    EXPECT_EQ(copy.getLeafCert(), leaf);

    test::LogCapture capture(VYN_LOG_LEVEL_ERROR);
    EXPECT_EQ(copy.getCertChain(), nullptr);
    EXPECT_TRUE(capture.contains("Unexpected condition. Unable to return a cert chain from a leaf cert"));
}

// The context is initialized but no verification runs, so no chain has been built. The leaf must
// therefore come from the context's target certificate.
TEST(CertContainer, FromContextTakesItsTargetCertificate) {
    test::CertificateMaker maker;
    auto leaf = maker.make(test::CertSpec::root("Target"));
    CHandle<X509_STORE, X509_STORE_free> store(X509_STORE_new());
    // Declared after leaf and store so that it is freed before them; the context only borrows
    // both.
    CHandle<X509_STORE_CTX, X509_STORE_CTX_free> context(X509_STORE_CTX_new());
    ASSERT_EQ(X509_STORE_CTX_init(context.get(), store.get(), leaf.x509(), nullptr), 1);

    auto container = CertContainerFactory().buildCertContainer(static_cast<const X509_STORE_CTX*>(context.get()));
    EXPECT_FALSE(container->isLeafCert());
    EXPECT_TRUE(container->isValid());
    EXPECT_EQ(container->getLeafCert(), leaf.x509());
    // The container returns the very context it was given, not a copy.
    EXPECT_EQ(container->getCertChain(), context.get());

    auto empty = CertContainerFactory().buildCertContainer(static_cast<const X509_STORE_CTX*>(nullptr));
    EXPECT_FALSE(empty->isValid());
    EXPECT_EQ(empty->getCertChain(), nullptr);
}

}  // namespace
}  // namespace vyn::cert
