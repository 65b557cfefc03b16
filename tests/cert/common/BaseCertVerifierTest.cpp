/*
 * The tests run certificate verification with the platform verifier and the result handler
 * replaced by scripted ones, so the outcome turns on the checks between them. A test asks the
 * fixture for a verifier with a chosen platform answer, verifies freshly made certificates and
 * compares the returned result with the expected reasons. What happened on the way is read from
 * the platform's call counts, the handler's recorded arguments and the captured diagnostics. The
 * FIPS override, the default policy store and the installed verifier live outside the fixture, so
 * tests that change them also put them back.
 */
#include "vyn/cert/BaseCertVerifier.h"

#include <gtest/gtest.h>

#include "common/fips/FipsUtils.h"
#include "support/CertificateMaker.h"
#include "support/DiagnosticsCapture.h"
#include "vyn/cert/CertVerifier.h"
#include "vyn/cert/IgnoreInvalidCertConditionPolicy.h"
#include "vyn/cert/XmppCertVerifier.h"
#include "vyn/common/DefaultPoliciesStore.h"
#include "vyn/http/CommonCriteriaUsagePolicy.h"

namespace vyn::cert {
namespace {

using S = CertStatus;
using StatusSet = std::set<CertStatus::Status>;
using test::CertSpec;
using Ignore = IgnoreInvalidCertConditionPolicy;

/// Answers what the test says the chain is, and remembers which form was asked.
class ScriptedPlatform : public PlatformCertVerifier {
public:
    explicit ScriptedPlatform(StatusSet answer) : answer_(std::move(answer)) {}
    StatusSet verifyCertificate(const X509_STORE_CTX*) override {
        ++contextCalls;
        return answer_;
    }
    StatusSet verifyCertificate(const X509*) override {
        ++certificateCalls;
        return answer_;
    }
    // The two overloads count separately, so a test can tell whether the verifier passed on a
    // store context or a bare certificate.
    int contextCalls = 0;
    int certificateCalls = 0;

private:
    StatusSet answer_;
};

/// Hands the instant result back unchanged and records what it was given.
class RecordingHandler : public PlatformVerificationHandler {
public:
    // Returning the instant result untouched means that what a test sees from the verifier is the
    // verdict of its checks, with no handler decision mixed in.
    CertResult handlePlatformVerificationResultSynchronously(const CertResult& instant, const std::string& reference,
                                                             const std::string& display,
                                                             const std::shared_ptr<CertificateData>&) override {
        this->reference = reference;
        this->display = display;
        return instant;
    }
    // Finishes the request before returning: the result and the id are written at once and the
    // listener is not called, which is why tests may pass a null listener. The display name is not
    // recorded on this path.
    void handlePlatformVerificationResultAsynchronously(std::shared_ptr<CertificateData>, const std::string& reference,
                                                        const std::string&,
                                                        std::shared_ptr<CertificateVerificationListener>,
                                                        const CertResult& instant, CertResult& result,
                                                        unsigned& requestId) override {
        this->reference = reference;
        result = instant;
        requestId = 0;
    }
    // Keeps the nature instead of the policy object. The pointer is dereferenced, so a null policy
    // must be stopped before it gets here.
    void addPolicy(std::shared_ptr<common::Policy> policy) override { added.push_back(policy->getNature()); }
    void removePolicy(common::Policy::Nature nature) override { removed.push_back(nature); }

    std::string reference;
    std::string display;
    std::vector<common::Policy::Nature> added;
    std::vector<common::Policy::Nature> removed;
};

// Overrides FIPS mode for one scope. The destructor passes std::nullopt to drop the override, also
// when a failed assertion leaves the test early, so the setting does not leak into the next case
// or test. No earlier override is remembered, so guards should not be nested.
struct FipsMode {
    explicit FipsMode(bool on) { common::testing::overrideFipsMode(on); }
    ~FipsMode() { common::testing::overrideFipsMode(std::nullopt); }
};

// Supplies a root, a server certificate for host.alpha.test issued by it, and verifiers wired to
// the scripted collaborators.
class BaseCertVerifierTest : public ::testing::Test {
protected:
    // Each call replaces platform_ and handler_, so expectations on them concern the verifier
    // built last. Their counters and records start empty again, which lets a loop over cases
    // expect exact values per case.
    std::shared_ptr<CertVerifier> verifier(StatusSet platform) {
        platform_ = std::make_shared<ScriptedPlatform>(std::move(platform));
        handler_ = std::make_shared<RecordingHandler>();
        return std::make_shared<CertVerifier>(platform_, handler_);
    }

    // The declaration order matters: members are initialized from top to bottom, the maker has to
    // exist before it makes the root, and the leaf's specification uses the root as issuer.
    test::CertificateMaker maker;
    test::Certificate root = maker.make(CertSpec::root("Pipeline Root"));
    test::Certificate leaf = maker.make(CertSpec::server("host.alpha.test", root));
    test::DiagnosticsCapture diagnostics;
    std::shared_ptr<ScriptedPlatform> platform_;
    std::shared_ptr<RecordingHandler> handler_;
};

// Checks that the platform's reasons and the name check's reason end up in one set, and that each
// verification leaves one diagnostics record.
TEST_F(BaseCertVerifierTest, CombinesPlatformAndChecksAndRecordsTheVerdict) {
    struct Case {
        const char* name;
        StatusSet platform;
        std::vector<std::string> references;
        CertResult::Result result;
        // The complete set expected, compared for equality, so an additional reason fails the case
        // as well as a missing one.
        StatusSet reasons;
        CertIdentifierStatus::Status identity;
        VYNDiagnostics::RecordType record;
    };
    // In the second case the platform already reports UNTRUSTED_ROOT, yet CN_NO_MATCH is expected
    // beside it: a platform failure must not cut the name check short. The third case has the same
    // platform answer with a matching name, and there UNTRUSTED_ROOT stands alone.
    const std::vector<Case> cases = {
        {"all pass",
         {S::VALID},
         {"other.test", "host.alpha.test"},
         CertResult::SUCCESS,
         {S::VALID},
         CertIdentifierStatus::SUCCESS,
         VYNDiagnostics::RECORD_INFO},
        {"untrusted and no name",
         {S::UNTRUSTED_ROOT},
         {"other.test"},
         CertResult::FAILURE,
         {S::UNTRUSTED_ROOT, S::CN_NO_MATCH},
         CertIdentifierStatus::NO_MATCH_FOUND,
         VYNDiagnostics::RECORD_FAILURE},
        {"untrusted only",
         {S::UNTRUSTED_ROOT},
         {"host.alpha.test"},
         CertResult::FAILURE,
         {S::UNTRUSTED_ROOT},
         CertIdentifierStatus::SUCCESS,
         VYNDiagnostics::RECORD_FAILURE},
        {"platform internal error",
         {S::INTERNAL_ERROR},
         {"host.alpha.test"},
         CertResult::FAILURE,
         {S::INTERNAL_ERROR},
         CertIdentifierStatus::SUCCESS,
         VYNDiagnostics::RECORD_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly one record is expected per case, so whatever the previous case left has to go
        // first.
        VYNDiagnostics::DiagnosticsWrapper::Clear();
        auto v = verifier(c.platform);
        CertResult result = v->verifyCertificate(leaf.x509(), c.references, "Shown");
        EXPECT_EQ(result.result, c.result);
        EXPECT_EQ(result.invalidReason, c.reasons);
        EXPECT_EQ(result.identifierValidation.result, c.identity);
        auto records = diagnostics.records();
        // A fatal assertion, because the lines below index records[0] and must not run on an empty
        // list.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].type, c.record);
        EXPECT_EQ(records[0].section, VYNDiagnostics::SECTION_CERTIFICATES);
        // On success the label is the identifier that matched, not the display name. With the
        // references other.test and host.alpha.test, the second one matches, labels the record and
        // is handed to the handler.
        if (c.record == VYNDiagnostics::RECORD_INFO) {
            EXPECT_EQ(records[0].label, "host.alpha.test");
            EXPECT_EQ(records[0].value, "VALID");
            EXPECT_EQ(handler_->reference, "host.alpha.test");  // the matched identifier goes on
        } else {
            // Without success the record carries the display name given by the caller, even when
            // the name check itself passed, as in the third case.
            EXPECT_EQ(records[0].label, "Shown");
        }
        // The leaf is passed as a bare certificate, so the certificate form is asked, and once per
        // verification.
        EXPECT_EQ(platform_->certificateCalls, 1);
    }
}

// Covers how the SNI identifier, the mandatory identifier and the list of references combine into
// one name verdict.
TEST_F(BaseCertVerifierTest, IdentityRules) {
    struct Case {
        const char* name;
        IdentityBuilder builder;
        CertResult::Result result;
        std::string matched;
    };
    // An empty sni or mandatory argument means that the setter is not called at all, so the
    // builder sees an identifier that was not given rather than a blank one. The references are
    // set in every case.
    auto build = [](const std::string& sni, const std::string& mandatory, const std::vector<std::string>& ids) {
        IdentityBuilder builder;
        if (!sni.empty()) {
            builder.setMandatoryReferenceIdentifierForSni(sni);
        }
        if (!mandatory.empty()) {
            builder.setMandatoryReferenceIdentifier(mandatory);
        }
        builder.setReferenceIdentifiers(ids);
        return builder;
    };
    // The leaf names host.alpha.test. In the second case a matching SNI identifier is enough,
    // although neither the mandatory x.test nor the reference x.test matches. In the third the
    // mandatory identifier matches but the list holds just x.test, so the result is a failure: a
    // mandatory match does not replace a reference match. The fourth has both and succeeds.
    const std::vector<Case> cases = {
        {"SNI misses, a reference matches", build("", "", {"x.test", "host.alpha.test"}), CertResult::SUCCESS,
         "host.alpha.test"},
        {"SNI matches, mandatory would not", build("host.alpha.test", "x.test", {"x.test"}), CertResult::SUCCESS,
         "host.alpha.test"},
        {"mandatory matches, no reference does", build("", "host.alpha.test", {"x.test"}), CertResult::FAILURE, ""},
        {"mandatory and a reference match", build("", "host.alpha.test", {"y.test", "host.alpha.test"}),
         CertResult::SUCCESS, "host.alpha.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = verifier({S::VALID});
        Identity identity = c.builder.build();
        // The qualified name selects the base class's form, which takes a certificate container
        // and an Identity, so the identity built above goes in directly.
        CertResult result =
            v->BaseCertVerifier::verifyCertificate(CertContainerFactory().buildCertContainer(leaf.x509()), identity);
        EXPECT_EQ(result.result, c.result);
        if (c.result == CertResult::SUCCESS) {
            EXPECT_EQ(result.identifierValidation.matchedId, c.matched);
            // Verification also leaves the match in the identity passed in, so it can be read
            // there afterwards. In the first case that is the second entry of the list, not
            // x.test.
            EXPECT_EQ(identity.getReferenceIdentifier(), c.matched);
        } else {
            EXPECT_EQ(result.invalidReason, StatusSet{S::CN_NO_MATCH});
            EXPECT_EQ(result.identifierValidation.result, CertIdentifierStatus::NO_MATCH_FOUND);
        }
    }
}

// Covers the key usage and key strength checks with a platform that reports the chain as valid, so
// an unexpected reason can come from the other checks alone.
TEST_F(BaseCertVerifierTest, KeyUsageAndStrength) {
    struct Case {
        const char* name;
        std::string keyUsage;
        std::string extendedKeyUsage;
        test::KeyKind key;
        bool fips;
        StatusSet reasons;
        CertKeyUsageResult::Result usage;
        CertKeyStrengthResult::Result strength;
    };
    // Wrong basic usage and wrong extended usage both give WRONG_USAGE, and the usage field tells
    // them apart: keyCertSign alone fails the basic check, clientAuth alone the extended one. The
    // two RSA-1024 cases differ in the mode alone: the key passes outside FIPS mode and gives
    // WEAK_KEY inside it, while the EC key passes in both.
    const std::vector<Case> cases = {
        {"keyEncipherment alone",
         "keyEncipherment",
         "serverAuth",
         test::KeyKind::EcP256,
         false,
         {S::VALID},
         CertKeyUsageResult::SUCCESS,
         CertKeyStrengthResult::SUCCESS},
        {"keyCertSign alone",
         "keyCertSign",
         "serverAuth",
         test::KeyKind::EcP256,
         false,
         {S::WRONG_USAGE},
         CertKeyUsageResult::NO_MATCHING_BASIC_KEY_USAGE_FOUND,
         CertKeyStrengthResult::SUCCESS},
        {"no key usage",
         "",
         "",
         test::KeyKind::EcP256,
         false,
         {S::VALID},
         CertKeyUsageResult::SUCCESS,
         CertKeyStrengthResult::SUCCESS},
        {"clientAuth alone",
         "digitalSignature",
         "clientAuth",
         test::KeyKind::EcP256,
         false,
         {S::WRONG_USAGE},
         CertKeyUsageResult::NO_MATCHING_EXTENDED_KEY_USAGE_FOUND,
         CertKeyStrengthResult::SUCCESS},
        {"anyExtendedKeyUsage",
         "digitalSignature",
         "anyExtendedKeyUsage",
         test::KeyKind::EcP256,
         false,
         {S::VALID},
         CertKeyUsageResult::SUCCESS,
         CertKeyStrengthResult::SUCCESS},
        {"RSA-1024 outside FIPS",
         "digitalSignature",
         "serverAuth",
         test::KeyKind::Rsa1024,
         false,
         {S::VALID},
         CertKeyUsageResult::SUCCESS,
         CertKeyStrengthResult::SUCCESS},
        {"RSA-1024 in FIPS",
         "digitalSignature",
         "serverAuth",
         test::KeyKind::Rsa1024,
         true,
         {S::WEAK_KEY},
         CertKeyUsageResult::SUCCESS,
         CertKeyStrengthResult::FAILURE},
        {"EC in FIPS",
         "digitalSignature",
         "serverAuth",
         test::KeyKind::EcP256,
         true,
         {S::VALID},
         CertKeyUsageResult::SUCCESS,
         CertKeyStrengthResult::SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives until the end of the iteration, so the override covers making the certificate as
        // well as verifying it and is gone before the next case.
        FipsMode fips(c.fips);
        CertSpec spec = CertSpec::server("host.alpha.test", root);
        spec.keyUsage = c.keyUsage;
        spec.extendedKeyUsage = c.extendedKeyUsage;
        spec.key = c.key;
        auto certificate = maker.make(spec);
        CertResult result = verifier({S::VALID})->verifyCertificate(certificate.x509(), "host.alpha.test");
        EXPECT_EQ(result.invalidReason, c.reasons);
        EXPECT_EQ(result.keyUsageResult, c.usage);
        EXPECT_EQ(result.keyStrengthResult, c.strength);
    }
}

TEST_F(BaseCertVerifierTest, IgnorePolicyRemovesOnlyWhatItNamesAndNeverWrongUsageInFipsMode) {
    // One policy has to remove both reasons. The verdict then turns to SUCCESS and the set of
    // reasons is left empty; VALID is not put in.
    auto v = verifier({S::REVOCATION_OFFLINE, S::REVOCATION_STATUS_UNKNOWN});
    v->addPolicy(Ignore::IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS_POLICY);
    CertResult result = v->verifyCertificate(leaf.x509(), "host.alpha.test");
    EXPECT_EQ(result.result, CertResult::SUCCESS);
    EXPECT_TRUE(result.invalidReason.empty());
    auto records = diagnostics.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, VYNDiagnostics::RECORD_FAILURE);  // the record shows the checks' own verdict
    EXPECT_EQ(records[0].value, "[REVOCATION_OFFLINE REVOCATION_STATUS_UNKNOWN]");

    // The same policy takes away REVOCATION_OFFLINE but must leave INVALID_REVOKED: missing
    // revocation information can be ignored, a known revocation cannot.
    auto revoked = verifier({S::INVALID_REVOKED, S::REVOCATION_OFFLINE});
    revoked->addPolicy(Ignore::IGNORE_REVOCATION_INFO_UNAVAILABLE_ERRORS_POLICY);
    EXPECT_EQ(revoked->verifyCertificate(leaf.x509(), "host.alpha.test").invalidReason, StatusSet{S::INVALID_REVOKED});

    CertSpec clientSpec = CertSpec::server("host.alpha.test", root);
    clientSpec.extendedKeyUsage = "clientAuth";
    auto client = maker.make(clientSpec);
    // The same clientAuth certificate and the same policy are used in both rounds, so the mode
    // alone decides. Outside FIPS mode the policy lifts WRONG_USAGE and verification succeeds; in
    // FIPS mode the reason stays.
    for (bool fips : {false, true}) {
        SCOPED_TRACE(fips ? "FIPS" : "not FIPS");
        FipsMode mode(fips);
        auto usage = verifier({S::VALID});
        usage->addPolicy(Ignore::IGNORE_WRONG_KEY_USAGE_ERRORS_POLICY);
        EXPECT_EQ(usage->verifyCertificate(client.x509(), "host.alpha.test").result,
                  fips ? CertResult::FAILURE : CertResult::SUCCESS);
    }
}

// The policy arrives through the store instead of addPolicy, and FIPS mode is switched on after
// the verifier exists. A check made just when policies are added or the verifier is constructed
// would therefore miss this case.
TEST_F(BaseCertVerifierTest, FipsModeAlsoStripsAnIgnorePolicyTakenFromTheDefaultStore) {
    CertSpec clientSpec = CertSpec::server("host.alpha.test", root);
    clientSpec.extendedKeyUsage = "clientAuth";
    auto client = maker.make(clientSpec);
    // The store has to hold the policy while the verifier is constructed. It is reset directly
    // afterwards, so that verifiers made by later tests do not pick the policy up.
    common::DefaultPoliciesStore::setPolicy(Ignore::IGNORE_WRONG_KEY_USAGE_ERRORS_POLICY);
    auto v = verifier({S::VALID});
    common::DefaultPoliciesStore::reset();
    FipsMode fips(true);
    EXPECT_EQ(v->verifyCertificate(client.x509(), "host.alpha.test").invalidReason, StatusSet{S::WRONG_USAGE});
}

// One verifier serves all three rounds, so the mode has to be looked at per verification. The
// wildcard *.alpha.test covers host.alpha.test at first, gives CN_NO_MATCH once the mode is
// enabled, and matches again after the disabled policy is added, without a removePolicy call in
// between.
TEST_F(BaseCertVerifierTest, CommonCriteriaModeMatchesNoWildcard) {
    auto wildcard = maker.make({.commonName = "x", .dnsNames = {"*.alpha.test"}, .issuer = &root});
    auto v = verifier({S::VALID});
    EXPECT_EQ(v->verifyCertificate(wildcard.x509(), "host.alpha.test").result, CertResult::SUCCESS);
    v->addPolicy(http::CommonCriteriaUsagePolicy::COMMON_CRITERIA_ENABLED_POLICY);
    EXPECT_EQ(v->verifyCertificate(wildcard.x509(), "host.alpha.test").invalidReason, StatusSet{S::CN_NO_MATCH});
    v->addPolicy(http::CommonCriteriaUsagePolicy::COMMON_CRITERIA_DISABLED_POLICY);
    EXPECT_EQ(v->verifyCertificate(wildcard.x509(), "host.alpha.test").result, CertResult::SUCCESS);
}

TEST_F(BaseCertVerifierTest, PoliciesReachTheHandlerBothWays) {
    auto v = verifier({S::VALID});
    v->addPolicy(Ignore::IGNORE_WEAK_KEY_ERRORS_POLICY);
    // A null policy must be dropped before the handler, which would dereference it. The
    // expectation of a single added entry confirms that nothing was forwarded.
    v->addPolicy(nullptr);
    v->removePolicy(common::Policy::PolicyNature::IGNORE_INVALID_CERT_CONDITION);
    EXPECT_EQ(handler_->added,
              std::vector<common::Policy::Nature>{common::Policy::PolicyNature::IGNORE_INVALID_CERT_CONDITION});
    EXPECT_EQ(handler_->removed,
              std::vector<common::Policy::Nature>{common::Policy::PolicyNature::IGNORE_INVALID_CERT_CONDITION});
    // After removal a lookup still returns an object, one whose nature is UNKNOWN, so callers can
    // use the result without testing for null.
    EXPECT_EQ(v->getPolicy(common::Policy::PolicyNature::IGNORE_INVALID_CERT_CONDITION)->getNature(),
              common::Policy::PolicyNature::UNKNOWN);
}

/// Counts what it builds, and builds what the library would.
struct CountingFactories {
    struct Containers : CertContainerFactory {
        std::shared_ptr<CertContainer> buildCertContainer(const X509* certificate) override {
            ++built;
            // The base class is named explicitly so that the real object is built; an unqualified
            // call would come back to this override without end. The other factories below do the
            // same.
            return CertContainerFactory::buildCertContainer(certificate);
        }
        int built = 0;
    };
    struct AltNames : AltNameParserFactory {
        std::shared_ptr<AltNameParser> buildAltNameParser(bool ccModeEnabled) override {
            ++built;
            return AltNameParserFactory::buildAltNameParser(ccModeEnabled);
        }
        int built = 0;
    };
    struct KeyUsages : KeyUsageParserFactory {
        std::shared_ptr<KeyUsageParser> buildKeyUsageParser() override {
            ++built;
            return KeyUsageParserFactory::buildKeyUsageParser();
        }
        int built = 0;
    };
    struct KeyStrengths : KeyStrengthParserFactory {
        std::shared_ptr<KeyStrengthParser> buildKeyStrengthParser() override {
            ++built;
            return KeyStrengthParserFactory::buildKeyStrengthParser();
        }
        int built = 0;
    };
    struct Data : CertificateDataFactory {
        std::shared_ptr<CertificateData> buildCertificateData(
            const std::shared_ptr<CertContainer>& container) override {
            ++built;
            return CertificateDataFactory::buildCertificateData(container);
        }
        int built = 0;
    };

    // The test keeps these pointers after handing them to the verifier, so it can read the
    // counters whenever it likes.
    std::shared_ptr<Containers> containers = std::make_shared<Containers>();
    std::shared_ptr<AltNames> altNames = std::make_shared<AltNames>();
    std::shared_ptr<KeyUsages> keyUsages = std::make_shared<KeyUsages>();
    std::shared_ptr<KeyStrengths> keyStrengths = std::make_shared<KeyStrengths>();
    std::shared_ptr<Data> data = std::make_shared<Data>();
    // The order is containers, alternative names, key usage, key strength, certificate data. The
    // counters are not reset, so values add up over verifications.
    std::vector<int> counts() const {
        return {containers->built, altNames->built, keyUsages->built, keyStrengths->built, data->built};
    }
};

TEST_F(BaseCertVerifierTest, InstalledFactoriesBuildTheNextVerificationsAndEmptyOnesChangeNothing) {
    auto v = verifier({S::VALID});
    CountingFactories factories;
    v->setCertContainerFactory(factories.containers);
    v->setAltNameParserFactory(factories.altNames);
    v->setKeyUsageParserFactory(factories.keyUsages);
    v->setKeyStrengthParserFactory(factories.keyStrengths);
    v->setCertificateDataFactory(factories.data);
    EXPECT_EQ(v->verifyCertificate(leaf.x509(), "host.alpha.test").result, CertResult::SUCCESS);
    // One verification builds each helper exactly once; a second build of the same helper would
    // show up as a 2.
    EXPECT_EQ(factories.counts(), (std::vector<int>{1, 1, 1, 1, 1}));

    // Setting null must keep the factory installed before. The counters prove it: had the verifier
    // gone back to factories of its own, they would stay at 1 instead of reaching 2.
    v->setCertContainerFactory(nullptr);
    v->setAltNameParserFactory(nullptr);
    v->setKeyUsageParserFactory(nullptr);
    v->setKeyStrengthParserFactory(nullptr);
    v->setCertificateDataFactory(nullptr);
    EXPECT_EQ(v->verifyCertificate(leaf.x509(), "host.alpha.test").result, CertResult::SUCCESS);
    EXPECT_EQ(factories.counts(), (std::vector<int>{2, 2, 2, 2, 2}));
}

// Input that cannot be checked at all is reported as INTERNAL_ERROR, not as a name mismatch, and
// the platform is not consulted.
TEST_F(BaseCertVerifierTest, UnusableInputsAreInternalErrors) {
    auto v = verifier({S::VALID});
    for (const std::string& blank : {std::string(), std::string("   ")}) {
        CertResult result = v->verifyCertificate(leaf.x509(), blank, "Shown");
        EXPECT_EQ(result.result, CertResult::FAILURE);
        EXPECT_EQ(result.invalidReason, StatusSet{S::INTERNAL_ERROR});
    }
    // A blank identifier given separately spoils the request even though the list contains a name
    // that matches the leaf.
    EXPECT_EQ(v->verifyCertificate(leaf.x509(), "", std::vector<std::string>{"host.alpha.test"}).invalidReason,
              StatusSet{S::INTERNAL_ERROR});
    // The cast chooses the certificate overload; a plain nullptr would not say which pointer type
    // is meant.
    EXPECT_EQ(v->verifyCertificate(static_cast<const X509*>(nullptr), "host.alpha.test").invalidReason,
              StatusSet{S::INTERNAL_ERROR});

    // This specification sets an issuer but no common name and no alternative names, so there is
    // nothing to compare with the reference.
    auto nameless = maker.make({.issuer = &root});
    EXPECT_EQ(v->verifyCertificate(nameless.x509(), "host.alpha.test").invalidReason, StatusSet{S::INTERNAL_ERROR});
    // The same verifier handled the five calls above, so these two lines cover them together: no
    // record was written and the platform was not asked once.
    EXPECT_TRUE(diagnostics.records().empty());
    EXPECT_EQ(platform_->certificateCalls, 0);

    // The flag and the 77 are values a fresh result or a handler would not leave (the scripted
    // handler sets the id to 0), so any write to the outputs would be noticed. A refused request
    // returns false and leaves them alone.
    CertResult untouched;
    untouched.fingerprintMarkedAsValid = true;
    unsigned id = 77;
    EXPECT_FALSE(v->verifyCertificateAsync(static_cast<const X509_STORE_CTX*>(nullptr), "host.alpha.test", nullptr,
                                           untouched, id));
    EXPECT_TRUE(untouched.fingerprintMarkedAsValid);
    EXPECT_EQ(id, 77u);
}

TEST_F(BaseCertVerifierTest, XmppNamesMatchOnlyTheXmppVerifier) {
    struct Case {
        const char* name;
        CertSpec spec;
        bool general;
        bool xmpp;
    };
    // In the first two cases the certificate's DNS name is dns.other.test, so chat.alpha.test can
    // be found just in the XMPP-specific name. The last case shows that the XMPP verifier accepts
    // ordinary DNS names too.
    const std::vector<Case> cases = {
        {"xmppAddr",
         {.commonName = "x", .dnsNames = {"dns.other.test"}, .xmppAddrs = {"chat.alpha.test"}, .issuer = &root},
         false,
         true},
        {"SRVName",
         {.commonName = "x",
          .dnsNames = {"dns.other.test"},
          .srvNames = {"_xmpp-server.chat.alpha.test"},
          .issuer = &root},
         false,
         true},
        {"DNS name", {.commonName = "x", .dnsNames = {"chat.alpha.test"}, .issuer = &root}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto certificate = maker.make(c.spec);
        auto general = verifier({S::VALID});
        // Built directly, because the fixture's helper returns the general verifier. It gets its
        // own platform and handler, so platform_ and handler_ still belong to the general one.
        XmppCertVerifier xmpp(std::make_shared<ScriptedPlatform>(StatusSet{S::VALID}),
                              std::make_shared<RecordingHandler>());
        EXPECT_EQ(general->verifyCertificate(certificate.x509(), "chat.alpha.test").result == CertResult::SUCCESS,
                  c.general);
        EXPECT_EQ(xmpp.verifyXmppCertificate(certificate.x509(), {"chat.alpha.test"}).result == CertResult::SUCCESS,
                  c.xmpp);
    }
    XmppCertVerifier xmpp(std::make_shared<ScriptedPlatform>(StatusSet{S::VALID}),
                          std::make_shared<RecordingHandler>());
    // With nothing but blank names in the list no identifier is left to check, which counts as
    // unusable input rather than a mismatch.
    EXPECT_EQ(xmpp.verifyXmppCertificate(leaf.x509(), {"", " "}).invalidReason, StatusSet{S::INTERNAL_ERROR});
}

TEST_F(BaseCertVerifierTest, AsynchronousEntryHandsTheFirstReferenceIdentifierOnAndAnswersTrue) {
    auto v = verifier({S::VALID});
    // The store stays empty: the scripted platform answers without building a chain, so the
    // context merely has to be valid and carry the leaf.
    X509_STORE* store = X509_STORE_new();
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, store, leaf.x509(), nullptr);
    CertResult result;
    unsigned id = 5;
    // The blanks around the name are deliberate: the handler must receive host.alpha.test without
    // them. The id starts at 5 so that the handler's 0 is visible as a change.
    EXPECT_TRUE(v->verifyCertificateAsync(context, " host.alpha.test ", "Shown", nullptr, result, id));
    EXPECT_EQ(result.result, CertResult::SUCCESS);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(handler_->reference, "host.alpha.test");
    EXPECT_EQ(platform_->contextCalls, 1);
    // The context refers to the store without owning it, so it is released first.
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
}

// Without an installed verifier each call yields a new object; with one installed, that same
// object is returned.
TEST(CertVerifierFactoryTest, HandsOutTheInstalledVerifierOrNewOnes) {
    auto first = CertVerifierFactory::createCertVerifier();
    auto second = CertVerifierFactory::createCertVerifier();
    EXPECT_NE(first, second);
    CertVerifierFactory::setCertVerifier(first);
    EXPECT_EQ(CertVerifierFactory::createCertVerifier(), first);
    EXPECT_NE(CertVerifierFactory::createXmppCertVerifier(), nullptr);
    // Null uninstalls the verifier. This also matters for other tests, since the factory's state
    // outlives this one. Because first is still held here, a new verifier cannot reuse its
    // address, which keeps the pointer comparison below meaningful.
    CertVerifierFactory::setCertVerifier(nullptr);
    EXPECT_NE(CertVerifierFactory::createCertVerifier(), first);
}

}  // namespace
}  // namespace vyn::cert
