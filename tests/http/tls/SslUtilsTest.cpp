#include "http/tls/SslUtils.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "http/tls/RecordingVerifier.h"
#include "support/LogCapture.h"
#include "support/ScriptedHttpServer.h"
#include "support/selftest/SelfSigned.h"

namespace {

/// While set, a context's slot takes no record, as when OpenSSL cannot grow its list of slots.
std::atomic<bool> refuseRecords{false};

}  // namespace

// Takes the place of OpenSSL's own in this program, so that a test can make a store fail.
extern "C" int SSL_CTX_set_ex_data(SSL_CTX* ssl, int idx, void* data) {
    using Store = int (*)(SSL_CTX*, int, void*);
    static const auto real = reinterpret_cast<Store>(dlsym(RTLD_NEXT, "SSL_CTX_set_ex_data"));
    return refuseRecords ? 0 : real(ssl, idx, data);
}

namespace vyn::http {
namespace {

using test::Call;
using test::RecordingVerifier;
using Strings = std::vector<std::string>;

ConnectionIdentity identityFor(std::shared_ptr<CertVerifier> verifier,
                               IdentityMatchModel model = IdentityMatchModel::SOFT_MATCH) {
    ConnectionIdentity identity;
    identity.certVerifier = std::move(verifier);
    identity.certIdentityValidationModel = model;
    return identity;
}

TEST(SslUtilsTest, CompletesWhatTheOptionsLeftEmptyFromTheHost) {
    const struct {
        const char* sni;
        const char* fqdn;
        const char* display;
        Strings references;
        const char* expectedFqdn;
        const char* expectedDisplay;
        bool displayDerived;
        bool referencesDerived;
    } cases[] = {
        {"", "", "", {}, "second.test", "second.test", true, true},
        {"", "", "", {"given"}, "second.test", "second.test", true, false},
        {"", "fqdn.test", "shown", {}, "fqdn.test", "shown", false, false},
        // With a server name, the host name set with the URL stands in for the host, even when it is empty.
        {"edge.test", "fqdn.test", "", {}, "fqdn.test", "fqdn.test", true, false},
        {"edge.test", "", "", {}, "", "", true, true},
    };
    for (const auto& c : cases) {
        ConnectionIdentity identity;
        identity.sniName = c.sni;
        identity.serverCurlFqdn = c.fqdn;
        identity.identifierToDisplay = c.display;
        identity.customReferenceIdentifiers = c.references;
        const auto completion = SslUtils::completeIdentity(identity, "second.test");
        EXPECT_EQ(identity.serverCurlFqdn, c.expectedFqdn) << c.sni << "/" << c.fqdn;
        EXPECT_EQ(identity.identifierToDisplay, c.expectedDisplay) << c.sni << "/" << c.fqdn;
        EXPECT_EQ(completion.identifierToDisplayDerived, c.displayDerived) << c.sni << "/" << c.fqdn;
        EXPECT_EQ(completion.referenceIdentifiersDerived, c.referencesDerived) << c.sni << "/" << c.fqdn;
        EXPECT_EQ(identity.customReferenceIdentifiers, c.references);
    }
}

TEST(SslUtilsTest, ChoosesTheVerifierOperationFromModelAndIdentities) {
    using M = IdentityMatchModel;
    const struct {
        M model;
        const char* sni;
        const char* display;
        Strings references;
        Call expected;
    } cases[] = {
        {M::STRICT_MATCH, "sni.test", "shown", {"r"}, {1, "sni.test", "fqdn.test", {"r"}, "shown"}},
        {M::STRICT_MATCH, "sni.test", "", {}, {2, "sni.test", "fqdn.test", {}, ""}},
        {M::STRICT_MATCH, "", "shown", {"r"}, {3, "", "fqdn.test", {"r"}, "shown"}},
        {M::STRICT_MATCH, "", "", {}, {5, "", "fqdn.test", {}, ""}},
        {M::SOFT_MATCH, "", "shown", {}, {4, "", "", {"fqdn.test"}, "shown"}},
        {M::SOFT_MATCH, "", "", {"r1", "r2"}, {6, "", "", {"r1", "r2"}, ""}},
        {M::SOFT_MATCH, "sni.test", "shown", {"r"}, {4, "", "", {"r", "sni.test", "fqdn.test"}, "shown"}},
        {M::SOFT_MATCH, "sni.test", "", {}, {6, "", "", {"sni.test", "fqdn.test"}, ""}},
    };
    for (const auto& c : cases) {
        auto verifier = std::make_shared<RecordingVerifier>(true);
        auto identity = identityFor(verifier, c.model);
        identity.sniName = c.sni;
        identity.serverCurlFqdn = "fqdn.test";
        identity.identifierToDisplay = c.display;
        identity.customReferenceIdentifiers = c.references;
        VerificationRecord record(identity);
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        // A second handshake on the same connection asks the same: appended names do not pile up.
        EXPECT_EQ(SslUtils::verifyCb(context, &record), 1);
        EXPECT_EQ(SslUtils::verifyCb(context, &record), 1);
        X509_STORE_CTX_free(context);
        EXPECT_EQ(verifier->calls(), (std::vector<Call>{c.expected, c.expected}));
        EXPECT_TRUE(record.verified);
    }
}

TEST(SslUtilsTest, RejectsWithoutRecordVerifierOrKnownModel) {
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    {
        vyn::test::LogCapture log(VYN_LOG_LEVEL_ERROR);
        EXPECT_EQ(SslUtils::verifyCb(context, nullptr), 0);
        EXPECT_TRUE(
            log.contains("The private data passed to the verify callback from SSL is NULL, unable to operate on it."));
    }
    {
        vyn::test::LogCapture log(VYN_LOG_LEVEL_ERROR);
        VerificationRecord record(identityFor(nullptr));
        EXPECT_EQ(SslUtils::verifyCb(context, &record), 0);
        EXPECT_TRUE(log.contains("No Certificate Verifier set, rejecting the certificate"));
    }
    {
        vyn::test::LogCapture log(VYN_LOG_LEVEL_ERROR);
        auto verifier = std::make_shared<RecordingVerifier>(true);
        VerificationRecord record(identityFor(verifier, static_cast<IdentityMatchModel>(7)));
        EXPECT_EQ(SslUtils::verifyCb(context, &record), 0);
        EXPECT_TRUE(verifier->calls().empty());
        EXPECT_TRUE(log.contains("Unrecognized IdentityMatchModel value: 7"));
        EXPECT_TRUE(log.contains("Certificate NOT Verified by application using  identity matching model."));
        EXPECT_FALSE(record.verified);
    }
    X509_STORE_CTX_free(context);
}

TEST(SslUtilsTest, AContextThatCannotStoreANewRecordKeepsTheOneItHas) {
    const int cache = 0;
    const ConnectionPlace place{&cache, "localhost", 443};
    auto first = identityFor(std::make_shared<RecordingVerifier>(true));
    first.serverCurlFqdn = "first.test";
    auto second = first;
    second.serverCurlFqdn = "second.test";
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(context, nullptr);
    SslUtils::prepareContext(context, first, place);
    EXPECT_TRUE(SslUtils::hasConnectionVerifiedOtherwise(place, second));

    refuseRecords = true;
    SslUtils::prepareContext(context, second, place);
    refuseRecords = false;
    EXPECT_TRUE(SslUtils::hasConnectionVerifiedOtherwise(place, second)) << "the record in the slot was freed";
    EXPECT_FALSE(SslUtils::hasConnectionVerifiedOtherwise(place, first));
    SSL_CTX_free(context);  // frees the record it kept, once
    EXPECT_FALSE(SslUtils::hasConnectionVerifiedOtherwise(place, second));
}

/// A libcurl handle set up as the library sets up its TLS transfers: no host check of libcurl's own, no CA bundle,
/// the context prepared by SslUtils and, before each request, the connection's trust asked.
class Transfers {
public:
    Transfers() : handle_(curl_easy_init()) {}
    ~Transfers() { curl_easy_cleanup(handle_); }

    /// The libcurl code of one GET of `url` expecting `identity`; a connection not verified for it is refused. With
    /// `avoidRefusal`, a fresh connection is asked for when the handle keeps one verified otherwise.
    CURLcode get(const std::string& url, const ConnectionIdentity& identity, bool avoidRefusal = true) {
        identity_ = identity;
        place_ = {handle_, "localhost", static_cast<unsigned int>(std::stoi(url.substr(url.rfind(':') + 1)))};
        const bool fresh = avoidRefusal && SslUtils::hasConnectionVerifiedOtherwise(place_, identity);
        curl_easy_setopt(handle_, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
        curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(handle_, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(handle_, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(handle_, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(handle_, CURLOPT_PROXY, "");
        curl_easy_setopt(handle_, CURLOPT_SSL_CTX_FUNCTION, &Transfers::prepare);
        curl_easy_setopt(handle_, CURLOPT_SSL_CTX_DATA, this);
        curl_easy_setopt(handle_, CURLOPT_PREREQFUNCTION, &Transfers::beforeRequest);
        curl_easy_setopt(handle_, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &Transfers::discard);
        return curl_easy_perform(handle_);
    }

    std::vector<SslUtils::ConnectionTrust> trust;

private:
    static CURLcode prepare(CURL*, void* context, void* self) {
        auto* transfers = static_cast<Transfers*>(self);
        SslUtils::prepareContext(static_cast<SSL_CTX*>(context), transfers->identity_, transfers->place_);
        return CURLE_OK;
    }
    static int beforeRequest(void* data, char*, char*, int, int) {
        auto* self = static_cast<Transfers*>(data);
        const auto trust = SslUtils::connectionTrust(self->handle_, self->identity_);
        self->trust.push_back(trust);
        return trust == SslUtils::ConnectionTrust::NOT_VERIFIED ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
    }
    static std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

    CURL* handle_;
    ConnectionIdentity identity_;
    ConnectionPlace place_;
};

using Trust = SslUtils::ConnectionTrust;

TEST(SslUtilsTest, AcceptedCertificateCarriesTheTransferDespiteTheChainError) {
    vyn::test::ScriptedHttpServer server(vyn::test::selfSignedLocalhost());
    auto verifier = std::make_shared<RecordingVerifier>(true);
    auto identity = identityFor(verifier);
    identity.serverCurlFqdn = "localhost";
    Transfers transfers;
    EXPECT_EQ(transfers.get(server.url(), identity), CURLE_OK);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(verifier->calls(), (std::vector<Call>{{6, "", "", {"localhost"}, ""}}));
}

TEST(SslUtilsTest, RejectedCertificateFailsTheHandshakeBeforeAnyRequest) {
    vyn::test::ScriptedHttpServer server(vyn::test::selfSignedLocalhost());
    auto verifier = std::make_shared<RecordingVerifier>(false);
    Transfers transfers;
    EXPECT_EQ(transfers.get(server.url(), identityFor(verifier)), CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(verifier->calls().size(), 1u);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(transfers.trust.empty());
}

TEST(SslUtilsTest, KeptConnectionServesOnlyRequestsThatExpectWhatItWasVerifiedFor) {
    vyn::test::ScriptedHttpServer server(vyn::test::selfSignedLocalhost());
    auto verifier = std::make_shared<RecordingVerifier>(true);
    const auto identity = identityFor(verifier);
    auto otherDisplay = identity;
    otherDisplay.identifierToDisplay = "other.test";
    auto strict = identity;
    strict.certIdentityValidationModel = IdentityMatchModel::STRICT_MATCH;
    auto tls12Only = identity;
    tls12Only.tlsVersionMask = 4;
    auto otherVerifier = identityFor(std::make_shared<RecordingVerifier>(true));

    for (const auto& other : {otherDisplay, strict, tls12Only, otherVerifier}) {
        Transfers transfers;
        const auto requestsBefore = server.requestCount();
        ASSERT_EQ(transfers.get(server.url(), identity), CURLE_OK);
        ASSERT_EQ(transfers.get(server.url(), identity), CURLE_OK);
        EXPECT_EQ(transfers.get(server.url(), other, false), CURLE_ABORTED_BY_CALLBACK);
        EXPECT_EQ(server.requestCount(), requestsBefore + 2) << "the refused request never went out";
        EXPECT_EQ(transfers.trust, (std::vector<Trust>{Trust::VERIFIED, Trust::VERIFIED, Trust::NOT_VERIFIED}));
    }
}

TEST(SslUtilsTest, LikeRequestsShareOneVerificationAndAnotherIdentityIsVerifiedAnew) {
    vyn::test::ScriptedHttpServer server(vyn::test::selfSignedLocalhost());
    auto verifier = std::make_shared<RecordingVerifier>(true);
    const auto identity = identityFor(verifier);
    auto other = identity;
    other.identifierToDisplay = "other.test";
    Transfers transfers;
    ASSERT_EQ(transfers.get(server.url(), identity), CURLE_OK);
    ASSERT_EQ(transfers.get(server.url(), identity), CURLE_OK);
    EXPECT_EQ(verifier->calls().size(), 1u);
    EXPECT_EQ(server.connectionCount(), 1u);
    ASSERT_EQ(transfers.get(server.url(), other), CURLE_OK);
    EXPECT_EQ(verifier->calls().size(), 2u);
    EXPECT_EQ(verifier->calls().back().display, "other.test");
    EXPECT_EQ(server.connectionCount(), 2u);
    EXPECT_EQ(transfers.trust, std::vector<Trust>(3, Trust::VERIFIED));
}

TEST(SslUtilsTest, PlainConnectionHasNoTls) {
    vyn::test::ScriptedHttpServer server;
    Transfers transfers;
    EXPECT_EQ(transfers.get(server.url(), identityFor(nullptr)), CURLE_OK);
    EXPECT_EQ(transfers.trust, (std::vector<Trust>{Trust::NO_TLS}));
}

}  // namespace
}  // namespace vyn::http
