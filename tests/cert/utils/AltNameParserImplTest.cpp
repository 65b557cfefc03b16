/*
 * Checks how the names in a certificate are collected and how a reference identifier is matched
 * against them. The matching tests hand name lists straight to the parser, while the parsing tests
 * make certificates, call parse and then read or verify what it stored. verify looks at DNS names
 * and the common name; verifyXmpp also accepts XMPP addresses and server SRV names, and falls back
 * on verify.
 */
#include "cert/utils/AltNameParserImpl.h"

#include <gtest/gtest.h>

#include "support/CertificateMaker.h"
#include "support/LogCapture.h"

namespace vyn::cert {
namespace {

using test::CertificateMaker;
using test::CertSpec;
using Status = CertIdentifierStatus::Status;
constexpr Status kMatch = CertIdentifierStatus::SUCCESS;
constexpr Status kNoMatch = CertIdentifierStatus::NO_MATCH_FOUND;

// One set of names in the order the parser's constructor takes them. The empty defaults let a
// table row leave out the trailing lists.
struct Names {
    std::vector<std::string> dns{};
    std::vector<std::string> srv{};
    std::vector<std::string> xmpp{};
    std::string commonName{};
};

TEST(AltNameParser, MatchingRules) {
    // A wildcard stands for exactly one label: "*.alpha.test" covers "a.alpha.test" but neither
    // "alpha.test" nor "a.b.alpha.test". The common name does not count once there is a DNS name,
    // so a certificate with "a.alpha.test" and the common name "b.alpha.test" fails for the
    // latter. Equal text is not enough either: a name with a NUL inside, or with a label of 64
    // characters, does not match itself, while 63 characters are still accepted. The strings with
    // a NUL need an explicit length, since the plain constructor would stop there.
    const struct {
        Names names;
        std::string reference;
        Status dns;   // verify
        // Differs from dns where only an XMPP address or an "_xmpp-server." SRV name fits. The
        // "_xmpp-client." prefix does not count.
        Status xmpp;  // verifyXmpp
    } cases[] = {
        {{{"Host.Alpha.test"}}, "host.alpha.TEST", kMatch, kMatch},
        {{{"*.alpha.test"}}, "a.alpha.test", kMatch, kMatch},
        {{{"*.alpha.test"}}, "alpha.test", kNoMatch, kNoMatch},
        {{{"*.alpha.test"}}, "a.b.alpha.test", kNoMatch, kNoMatch},
        {{{"*.alpha.test"}}, "a.beta.test", kNoMatch, kNoMatch},
        {{{"a.*.test"}}, "a.b.test", kNoMatch, kNoMatch},
        {{{"a.*.test"}}, "A.*.TEST", kNoMatch, kNoMatch},
        {{{"*.10.1.2"}}, "a.10.1.2", kNoMatch, kNoMatch},
        {{{"*.1:2"}}, "a.1:2", kNoMatch, kNoMatch},
        {{{"*."}}, "a.", kNoMatch, kNoMatch},
        {{{"*.1234.test"}}, "a.1234.test", kMatch, kMatch},
        {{{"*.a1.test"}}, "x.a1.test", kMatch, kMatch},
        {{{"a.alpha.test"}, {}, {}, "b.alpha.test"}, "b.alpha.test", kNoMatch, kNoMatch},
        {{{}, {}, {}, "b.alpha.test"}, "B.alpha.test", kMatch, kMatch},
        {{{}, {}, {}, "*.alpha.test"}, "b.alpha.test", kMatch, kMatch},
        {{{}, {}, {}, ""}, "", kNoMatch, kNoMatch},
        {{{std::string("a.test\0.evil", 11)}}, std::string("a.test\0.evil", 11), kNoMatch, kNoMatch},
        {{{}, {}, {"ALPHA.test"}}, "alpha.test", kNoMatch, kMatch},
        {{{}, {"_xmpp-server.alpha.test"}}, "alpha.test", kNoMatch, kMatch},
        {{{}, {"_xmpp-client.alpha.test"}}, "alpha.test", kNoMatch, kNoMatch},
        {{{"alpha.test"}, {"_xmpp-server.beta.test"}, {"beta.test"}}, "alpha.test", kMatch, kMatch},
        // A wildcard needs a registrable domain beneath it.
        {{{"*.example.com"}}, "www.example.com", kMatch, kMatch},
        {{{"*.Example.COM"}}, "WWW.example.com", kMatch, kMatch},
        {{{"*.com"}}, "example.com", kNoMatch, kNoMatch},
        {{{"*.co.uk"}}, "foo.co.uk", kNoMatch, kNoMatch},
        {{{"*.com.br"}}, "foo.com.br", kNoMatch, kNoMatch},
        {{{"*.foo.ck"}}, "a.foo.ck", kNoMatch, kNoMatch},  // every name beneath ck is a suffix
        {{{"*.xn--p1ai"}}, "xn--e1afmkfd.xn--p1ai", kNoMatch, kNoMatch},
        {{{"*.example"}}, "foo.example", kNoMatch, kNoMatch},
        {{{"*.localhost"}}, "a.localhost", kNoMatch, kNoMatch},
        {{{"*.github.io"}}, "foo.github.io", kMatch, kMatch},  // a private suffix owns its wildcard
        {{{}, {}, {}, "*.com"}, "example.com", kNoMatch, kNoMatch},
        {{{}, {}, {}, "*.example.com"}, "www.example.com", kMatch, kMatch},
        // Only a whole left-most label is a wildcard, and what follows it must be a host name.
        {{{"f*.example.com"}}, "foo.example.com", kNoMatch, kNoMatch},
        {{{"f*.example.com"}}, "f*.example.com", kNoMatch, kNoMatch},
        {{{"*"}}, "localhost", kNoMatch, kNoMatch},
        {{{"**.example.com"}}, "a.example.com", kNoMatch, kNoMatch},
        {{{"*.*.example.com"}}, "a.b.example.com", kNoMatch, kNoMatch},
        {{{"*..example.com"}}, "a..example.com", kNoMatch, kNoMatch},
        {{{"*.a_b.example.com"}}, "x.a_b.example.com", kMatch, kMatch},
        {{{"*.[::1]"}}, "a.[::1]", kNoMatch, kNoMatch},
        {{{"*.0.2.1"}}, "192.0.2.1", kNoMatch, kNoMatch},
        {{{"*.example.com"}}, "example.com", kNoMatch, kNoMatch},
        // A reference identifier that is not a host name matches nothing.
        {{{"*.example.com"}}, ".", kNoMatch, kNoMatch},
        {{{"."}}, ".", kNoMatch, kNoMatch},
        {{{"*.example.com"}}, ".example.com", kNoMatch, kNoMatch},
        {{{"www.*.com"}}, "www.*.com", kNoMatch, kNoMatch},
        {{{"w$w.f.com"}}, "w$w.f.com", kNoMatch, kNoMatch},
        {{{"*.f.com"}}, "w$w.f.com", kNoMatch, kNoMatch},
        {{{"*.f.com"}}, "w w.f.com", kNoMatch, kNoMatch},
        {{{std::string(64, 'a') + ".com"}}, std::string(64, 'a') + ".com", kNoMatch, kNoMatch},
        {{{std::string(63, 'a') + ".com"}}, std::string(63, 'a') + ".com", kMatch, kMatch},
        // Labels in their ASCII form are names like any other; raw UTF-8 is not.
        {{{"*.example.com"}}, "xn--bcher-kva.example.com", kMatch, kMatch},
        {{{"*.xn--bcher-kva.example"}}, "www.xn--bcher-kva.example", kMatch, kMatch},
        {{{"*.example.com"}}, "b\u00fccher.example.com", kNoMatch, kNoMatch},
        // An absolute reference counts without its dot; an absolute pattern stands for nothing.
        {{{"www.example.com"}}, "www.example.com.", kMatch, kMatch},
        {{{"*.example.com"}}, "www.example.com.", kMatch, kMatch},
        {{{"*.example.com."}}, "www.example.com.", kNoMatch, kNoMatch},
        {{{"*.example.com."}}, "www.example.com", kNoMatch, kNoMatch},
        {{{"www.example.com."}}, "www.example.com", kNoMatch, kNoMatch},
        {{{"www.example.com"}}, "www.example.com..", kNoMatch, kNoMatch},
        // An IP literal may still equal the text of a DNS name.
        {{{"192.0.2.1"}}, "192.0.2.1", kMatch, kMatch},
        {{{"2001:DB8::1"}}, "2001:db8::1", kMatch, kMatch},
        {{{}, {}, {}, "192.0.2.1"}, "192.0.2.1", kMatch, kMatch},
    };
    for (const auto& c : cases) {
        // Rows that have only SRV or XMPP names show an empty pattern in the trace.
        SCOPED_TRACE(c.reference + " against " + (c.names.dns.empty() ? c.names.commonName : c.names.dns[0]));
        AltNameParserImpl parser(c.names.dns, c.names.srv, c.names.xmpp, c.names.commonName);
        EXPECT_EQ(parser.verify(c.reference), c.dns);
        // Uses the same parser after verify, so a verification must not change the stored names.
        EXPECT_EQ(parser.verifyXmpp(c.reference), c.xmpp);
    }
}

// The parent is what follows the first dot: "a.b.c" gives "b.c", and "a." gives an empty string
// because nothing is left. A name without a dot gives an empty string as well, so a caller can't
// tell these two apart by the result.
TEST(AltNameParser, ParentDomain) {
    test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    EXPECT_EQ(AltNameParserImpl::getParentDomain("a.b.c"), "b.c");
    EXPECT_EQ(AltNameParserImpl::getParentDomain("a."), "");
    EXPECT_EQ(AltNameParserImpl::getParentDomain("nodot"), "");
    EXPECT_TRUE(capture.contains("Did not find parent domain for domain '"));
}

// The parser is given no names, so verifyXmpp can succeed only by calling the overridden verify.
// This pins the fallback as a virtual call: a subclass that replaces verify also changes the
// outcome of verifyXmpp.
TEST(AltNameParser, VerifyXmppFallsBackThroughTheInterface) {
    struct Overridden : AltNameParserImpl {
        Status verify(const std::string&) override { return kMatch; }
    } parser;
    EXPECT_EQ(parser.verifyXmpp("alpha.test"), kMatch);
}

// The root is built by maker and must therefore be declared after it. The specs keep its address
// as issuer, so it has to live as long as they are used.
class AltNameParserParse : public ::testing::Test {
protected:
    CertificateMaker maker;
    test::Certificate root = maker.make(CertSpec::root("Names Root"));
};

TEST_F(AltNameParserParse, ReadsEveryKindOfNameAndDropsUnsoundOnes) {
    // Mixes usable entries with ones the parser has to pass over: a DNS name with a NUL inside,
    // three otherNames whose values are an integer, a boolean and an octet string, an otherName
    // with another OID, an IP address and an e-mail address. The length 25 is 14 characters, the
    // NUL and 10 more, so the whole string reaches the certificate.
    const auto leaf = maker.make({
        .commonName = "cn.alpha.test",
        .moreCommonNames = {"second.alpha.test"},
        .dnsNames = {"one.alpha.test", std::string("two.alpha.test\0.evil.test", 25), "*.alpha.test"},
        .ipAddresses = {"192.0.2.1"},
        .srvNames = {"_xmpp-server.alpha.test"},
        .xmppAddrs = {"alpha.test"},
        .otherNames = {{"1.3.6.1.5.5.7.8.5", "7", V_ASN1_INTEGER},
                       {"1.3.6.1.5.5.7.8.5", "yes", V_ASN1_BOOLEAN},
                       {"1.3.6.1.5.5.7.8.7", "_xmpp-server.octets.test", V_ASN1_OCTET_STRING},
                       {"1.2.3.4", "other.alpha.test", V_ASN1_UTF8STRING}},
        .emails = {"user@alpha.test"},
        .issuer = &root,
    });
    // With false, wildcards stay on, which the check of "x.alpha.test" below depends on.
    AltNameParserImpl parser(false);
    test::LogCapture capture;
    EXPECT_EQ(parser.parse(leaf.x509()), kMatch);
    // The name with the NUL is dropped whole. It is not cut down to "two.alpha.test", which would
    // give the certificate a name it does not carry.
    EXPECT_EQ(parser.getDnsNames(), (std::vector<std::string>{"one.alpha.test", "*.alpha.test"}));
    // "_xmpp-server.octets.test" is missing here because its value is an octet string.
    EXPECT_EQ(parser.getSrvNames(), (std::vector<std::string>{"_xmpp-server.alpha.test"}));
    EXPECT_EQ(parser.getXmppAddresses(), (std::vector<std::string>{"alpha.test"}));
    // A single common name is kept, although the subject has two.
    EXPECT_EQ(parser.getCommonName(), "cn.alpha.test");
    // The count covers ignored entries too: 3 DNS names, 1 address, 1 SRV name, 1 XMPP address, 4
    // otherNames and 1 e-mail address make 11.
    EXPECT_TRUE(capture.contains("number of Subject Alt Name fields : 11")) << capture.text();
    EXPECT_TRUE(capture.contains("ignoring OID : 1.2.3.4 value : ")) << capture.text();
    EXPECT_TRUE(capture.contains("ignoring field with type : ")) << capture.text();
    EXPECT_EQ(parser.verify("x.alpha.test"), kMatch);
    // The reference has the same bytes as the dropped entry, and "*.alpha.test" must not cover it
    // either.
    EXPECT_EQ(parser.verify(std::string("two.alpha.test\0.evil.test", 25)), kNoMatch);
    EXPECT_EQ(parser.verify("192.0.2.1"), kNoMatch);  // address entries are no names
}

// The flag given to the factory decides whether "*.alpha.test" counts. Both parsers read the same
// leaf, so the flag alone explains the different answers.
TEST_F(AltNameParserParse, CommonCriteriaModeTurnsWildcardsOff) {
    // The common name "w" fits none of the references, so a match can come only from the DNS
    // names.
    const auto leaf = maker.make({.commonName = "w", .dnsNames = {"*.alpha.test", "b.alpha.test"}, .issuer = &root});
    AltNameParserFactory factory;
    auto plain = factory.buildAltNameParser(false);
    auto strict = factory.buildAltNameParser(true);
    plain->parse(leaf.x509());
    strict->parse(leaf.x509());
    EXPECT_EQ(plain->verify("a.alpha.test"), kMatch);
    EXPECT_EQ(strict->verify("a.alpha.test"), kNoMatch);
    // Exact names still match in strict mode, and still without regard to case.
    EXPECT_EQ(strict->verify("B.ALPHA.test"), kMatch);
}

// Without a SubjectAltName extension the common name is the only identity left. If it is absent or
// has a NUL inside, parse reports that there is no identity and leaves the common name empty.
TEST_F(AltNameParserParse, IdentityFromSubjectAlone) {
    const struct {
        const char* name;
        CertSpec spec;
        Status parsed;
        std::string commonName;
    } cases[] = {
        {"common name only", {.commonName = "b.alpha.test", .issuer = &root}, kMatch, "b.alpha.test"},
        {"nothing", {.organization = "Nameless", .issuer = &root}, CertIdentifierStatus::NO_IDENTITY_INFO_IN_CERT, ""},
        {"NUL in common name",
         {.commonName = std::string("b.alpha.test\0x", 14), .issuer = &root},
         CertIdentifierStatus::NO_IDENTITY_INFO_IN_CERT,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
        AltNameParserImpl parser;
        // The certificate is a temporary that is gone after this statement, so the common name
        // read next must be the parser's own copy.
        EXPECT_EQ(parser.parse(maker.make(c.spec).x509()), c.parsed);
        EXPECT_EQ(parser.getCommonName(), c.commonName);
        // The warning is expected in each row, also where the common name makes parse succeed.
        EXPECT_TRUE(capture.contains("SubjectAltName extension not found"));
    }
    AltNameParserImpl parser;
    parser.parse(maker.make({.commonName = "b.alpha.test", .issuer = &root}).x509());
    // Shows that the common name is used for matching too, and not merely stored.
    EXPECT_EQ(parser.verify("b.alpha.test"), kMatch);
}

// A null certificate gets a status of its own, distinct from a readable certificate that carries
// no identity.
TEST_F(AltNameParserParse, NullCertificateIsAnInternalError) {
    test::LogCapture capture(VYN_LOG_LEVEL_ERROR);
    AltNameParserImpl parser;
    EXPECT_EQ(parser.parse(nullptr), CertIdentifierStatus::INTERNAL_ERROR);
    EXPECT_TRUE(capture.contains("invalid argument, cert is NULL"));
}

}  // namespace
}  // namespace vyn::cert
