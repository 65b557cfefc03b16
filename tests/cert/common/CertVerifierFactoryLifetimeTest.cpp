#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <unistd.h>

#include "vyn/cert/CertVerifier.h"

namespace vyn::cert {
namespace {

std::weak_ptr<CertVerifier>* gInstalled = nullptr;

// Runs after every static destructor: it is registered before any of them.
void checkInstalledVerifierOutlivesExit() {
    if (gInstalled != nullptr && gInstalled->expired()) {
        _exit(3);
    }
}

struct ExitCheck {
    ExitCheck() { std::atexit(checkInstalledVerifierOutlivesExit); }
};
// NOLINTNEXTLINE(cert-err58-cpp): the check must be registered before any static destructor is.
__attribute__((init_priority(101))) const ExitCheck kExitCheck;

TEST(CertVerifierFactoryLifetimeTest, TheInstalledVerifierOutlivesTheExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto installAndExit = [] {
        auto verifier = std::make_shared<CertVerifier>(PlatformCertVerifier::createInstance());
        gInstalled = new std::weak_ptr<CertVerifier>(verifier);
        CertVerifierFactory::setCertVerifier(std::move(verifier));
        std::exit(0);
    };
    EXPECT_EXIT(installAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vyn::cert
