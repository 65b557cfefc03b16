#include "netutils/adapters/HttpCertAdapter.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::netutils::adapters {
namespace {

using cert::CertResult;

/// Answers the single-identifier forms with a scripted result and records which form was called.
class ScriptedCertVerifier : public cert::CertVerifier {
public:
    ScriptedCertVerifier() : CertVerifier(nullptr, cert::PlatformVerificationHandler::create()) {}

    CertResult verifyCertificate(const X509* x, const std::string& reference, const std::string& display) override {
        calls.emplace_back("x, R, D");
        EXPECT_EQ(x, certificate);
        EXPECT_EQ(display, "Alpha");
        return answer(reference);
    }
    CertResult verifyCertificate(const X509* x, const std::string& reference) override {
        calls.emplace_back("x, R");
        EXPECT_EQ(x, certificate);
        return answer(reference);
    }
    CertResult verifyCertificate(const X509_STORE_CTX*, const std::string& sni, const std::string& mandatory,
                                 const Ids& references, const std::string& display) override {
        calls.emplace_back("ctx, S, M, V, D");
        EXPECT_EQ(sni + mandatory + display,
                  "sni"
                  "mandatory"
                  "Alpha");
        return answer(references.at(0));
    }

    std::vector<std::string> calls;
    const X509* certificate = reinterpret_cast<const X509*>(this);
    CertResult::Result result = CertResult::SUCCESS;

private:
    CertResult answer(const std::string& reference) {
        if (reference == "throws") {
            throw std::runtime_error("verifier failure");
        }
        CertResult answer;
        answer.result = result;
        return answer;
    }
};

TEST(HttpCertAdapterTest, AcceptsOnlyASuccessAndLogsTheResult) {
    auto verifier = std::make_shared<ScriptedCertVerifier>();
    HttpCertAdapter adapter(verifier);
    auto* x = const_cast<X509*>(verifier->certificate);
    struct Case {
        CertResult::Result result;
        bool accepted;
        const char* line;
    };
    const Case cases[] = {
        {CertResult::SUCCESS, true, "*-----* Certificate Verification Result: SUCCESS"},
        {CertResult::FAILURE, false, "*-----* Certificate Verification Result: FAILURE"},
        {CertResult::POLICY_NOT_ENFORCED_ERROR, false,
         "*-----* Certificate Verification Result: POLICY_NOT_ENFORCED_ERROR"},
    };
    for (const auto& c : cases) {
        test::LogCapture log(VYN_LOG_LEVEL_INFO);
        verifier->result = c.result;
        EXPECT_EQ(adapter.verifyCertificate(x, std::string("ref.alpha.test")), c.accepted);
        EXPECT_TRUE(log.contains(c.line)) << log.text();
    }
}

TEST(HttpCertAdapterTest, EachFormReachesItsCounterpart) {
    auto verifier = std::make_shared<ScriptedCertVerifier>();
    HttpCertAdapter adapter(verifier);
    auto* x = const_cast<X509*>(verifier->certificate);
    test::LogCapture log(VYN_LOG_LEVEL_INFO);

    EXPECT_TRUE(adapter.verifyCertificate(x, std::string("ref.alpha.test"), std::string("Alpha")));
    EXPECT_TRUE(log.contains("verifyCertificate- Verification Result: SUCCESS"));
    EXPECT_FALSE(log.contains("*-----*"));
    EXPECT_TRUE(adapter.verifyCertificate(x, std::string("ref.alpha.test")));
    EXPECT_TRUE(adapter.verifyCertificate(static_cast<X509_STORE_CTX*>(nullptr), "sni", "mandatory",
                                          std::vector<std::string>{"ref.alpha.test"}, "Alpha"));
    EXPECT_EQ(verifier->calls, (std::vector<std::string>{"x, R, D", "x, R", "ctx, S, M, V, D"}));
}

TEST(HttpCertAdapterTest, AVerifierThatThrowsRejectsTheCertificate) {
    auto verifier = std::make_shared<ScriptedCertVerifier>();
    HttpCertAdapter adapter(verifier);
    auto* x = const_cast<X509*>(verifier->certificate);
    EXPECT_FALSE(adapter.verifyCertificate(x, std::string("throws")));
    EXPECT_FALSE(adapter.verifyCertificate(x, std::string("throws"), std::string("Alpha")));
}

}  // namespace
}  // namespace vyn::netutils::adapters
