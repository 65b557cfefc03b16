// Verifying a three-certificate chain with its name and revocation, caches warm, against a bare OpenSSL chain check
// of the same chain in the same run.
#include <chrono>

#include <benchmark/benchmark.h>

#include "BenchFigure.h"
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

/// One bare chain check of the fixture's chain, as OpenSSL does it with the same trust anchor.
bool bareChainCheck(Fixture& f) {
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, f.trusted, f.leaf.x509(), f.sent);
    const bool verified = X509_verify_cert(context) == 1;
    X509_STORE_CTX_free(context);
    return verified;
}

template <class Work>
double secondsOf(int times, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) {
        benchmark::DoNotOptimize(work());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Both in turn, a batch of each per iteration; the iteration's time is the verifier's.
void BM_VerifyNameAndRevocation(benchmark::State& state) {
    Fixture& f = fixture();
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, f.trusted, f.leaf.x509(), f.sent);
    if (f.verifier->verifyCertificate(context, "bench.alpha.test").result != vyn::cert::CertResult::SUCCESS ||
        !bareChainCheck(f)) {
        state.SkipWithError("the chain does not verify");
    }
    constexpr int kBatch = 20;
    double ours = 0;
    double bare = 0;
    for (auto _ : state) {
        bare += secondsOf(kBatch, [&] { return bareChainCheck(f); });
        const double seconds =
            secondsOf(kBatch, [&] { return f.verifier->verifyCertificate(context, "bench.alpha.test"); });
        ours += seconds;
        state.SetIterationTime(seconds / kBatch);
    }
    X509_STORE_CTX_free(context);
    const double checks = static_cast<double>(state.iterations()) * kBatch;
    vyn::bench::reportFigure(state,
                             "three-certificate chain with name and revocation, warm, us: ours / bare X509_verify_cert",
                             ours / checks * 1e6, bare / checks * 1e6, ours / bare, 3.0, vyn::bench::Bound::AtMost);
}
BENCHMARK(BM_VerifyNameAndRevocation)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
