// Verifying a three-certificate chain with its name and revocation, caches warm, against a bare OpenSSL chain check
// of the same chain in the same run.
#include <benchmark/benchmark.h>

#include "cert/win32/Win32CertVerifier.h"
#include "platform/chain/TestPki.h"
#include "vyn/cert/CertVerifier.h"
#include "vyn/platform/Logger.h"

namespace {

using vyn::test::Certificate;

struct Fixture {
    Fixture() {
        VYN::vynlogger::LogController::GetInstance().setLevel(VYN_LOG_LEVEL_ERROR);
        leaf = pki.maker.make(pki.leafSpec("bench.alpha.test"));
        trusted = X509_STORE_new();
        X509_STORE_add_cert(trusted, pki.root.x509());
        sent = sk_X509_new_null();
        sk_X509_push(sent, pki.intermediate.x509());
        verifier =
            std::make_shared<vyn::cert::CertVerifier>(std::make_shared<vyn::cert::Win32CertVerifier>(pki.engine));
    }

    vyn::test::Pki pki;
    Certificate leaf;
    X509_STORE* trusted;
    STACK_OF(X509) * sent;
    std::shared_ptr<vyn::cert::CertVerifier> verifier;
};

Fixture& fixture() {
    static auto* instance = new Fixture;
    return *instance;
}

void BM_BareChainCheck(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        X509_STORE_CTX_init(context, f.trusted, f.leaf.x509(), f.sent);
        benchmark::DoNotOptimize(X509_verify_cert(context));
        X509_STORE_CTX_free(context);
    }
}
BENCHMARK(BM_BareChainCheck);

void BM_VerifyNameAndRevocation(benchmark::State& state) {
    Fixture& f = fixture();
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, f.trusted, f.leaf.x509(), f.sent);
    if (f.verifier->verifyCertificate(context, "bench.alpha.test").result != vyn::cert::CertResult::SUCCESS) {
        state.SkipWithError("the chain does not verify");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.verifier->verifyCertificate(context, "bench.alpha.test"));
    }
    X509_STORE_CTX_free(context);
}
BENCHMARK(BM_VerifyNameAndRevocation);

}  // namespace
