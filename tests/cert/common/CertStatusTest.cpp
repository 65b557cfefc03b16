/*
 * Checks when a set of certificate statuses counts as success, and pins the text that the status
 * enums, the status set and a complete result print. The printing tests turn values into strings
 * through one helper and compare them with fixed text, so a change in wording or spacing fails
 * here. Out-of-range enum values are made with casts, because printing has to cope with numbers
 * that have no name.
 */
#include "vyn/cert/CertStatus.h"

#include <sstream>

#include <gtest/gtest.h>

#include "vyn/cert/BasicKeyUsage.h"
#include "vyn/cert/CertAcceptanceDecision.h"
#include "vyn/cert/CertResult.h"
#include "vyn/cert/ExtendedKeyUsage.h"

namespace vyn::cert {
namespace {

// Goes through operator<<, so one helper serves the enums, the set and the result struct.
template <class T>
std::string printed(const T& value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

// An empty set means nothing was found wrong. VALID counts only on its own: beside EXPIRED it does
// not outweigh the error.
TEST(CertStatus, OnlyEmptyOrValidAloneIsSuccess) {
    EXPECT_TRUE(CertStatus::representsVerificationSuccess({}));
    EXPECT_TRUE(CertStatus::representsVerificationSuccess({CertStatus::VALID}));
    EXPECT_FALSE(CertStatus::representsVerificationSuccess({CertStatus::EXPIRED}));
    EXPECT_FALSE(CertStatus::representsVerificationSuccess({CertStatus::VALID, CertStatus::EXPIRED}));
}

// Unnamed values print in two ways, depending on the enum: CertStatus 27 gives "Unexpected value
// (27)", while CertResult 5 gives a bare "5". The set prints in its own order, not the order
// given, so {EXPIRED, UNTRUSTED_ROOT} comes out as "[UNTRUSTED_ROOT EXPIRED]".
TEST(CertStatus, Printers) {
    const struct {
        std::string actual;
        std::string expected;
    } cases[] = {
        {printed(CertStatus::UNKNOWN), "UNKNOWN"},
        {printed(CertStatus::WEAK_KEY), "WEAK_KEY"},
        {printed(static_cast<CertStatus::Status>(27)), "Unexpected value (27)"},
        {printed(CertStatusSet{CertStatus::EXPIRED, CertStatus::UNTRUSTED_ROOT}), "[UNTRUSTED_ROOT EXPIRED]"},
        {printed(CertStatusSet{}), "[]"},
        {printed(static_cast<CertResult::Result>(5)), "5"},
        {printed(CertResult::POLICY_NOT_ENFORCED_ERROR), "POLICY_NOT_ENFORCED_ERROR"},
        {printed(static_cast<CertIdentifierStatus::Status>(9)), "9"},
        {printed(CertKeyUsageResult::NO_MATCHING_EXTENDED_KEY_USAGE_FOUND), "NO_MATCHING_EXTENDED_KEY_USAGE_FOUND"},
        {printed(static_cast<CertKeyUsageResult::Result>(4)), "Unexpected value (4)"},
        {printed(static_cast<CertKeyStrengthResult::Result>(-1)), "Unexpected value (-1)"},
        {printed(CertAcceptanceDecision::POLICY_ENFORCEMENT_ERROR), "POLICY_ENFORCEMENT_ERROR"},
        {printed(static_cast<CertAcceptanceDecision::Decision>(4)), "Unexpected value (4)"},
        {printed(BasicKeyUsage::DECIPHER_ONLY), "DECIPHER_ONLY"},
        {printed(static_cast<BasicKeyUsage::Usage>(3)), "3"},
        {printed(ExtendedKeyUsage::DVCS), "DVCS"},
        {printed(static_cast<ExtendedKeyUsage::Usage>(1024)), "1024"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(CertResult, DefaultAndFilledResultsPrint) {
    // A result nobody has filled in must read as a failure, never as an accepted certificate.
    CertResult result;
    EXPECT_EQ(printed(result),
              "[result : FAILURE , invalid reason : [] , identifier validation : [result : NO_MATCH_FOUND , matched ID "
              ": ] , fingerprint marked as valid : false]");
    // These two fields do not appear in the printed text, so their defaults are checked directly.
    EXPECT_EQ(result.keyUsageResult, CertKeyUsageResult::NO_MATCHING_BASIC_KEY_USAGE_FOUND);
    EXPECT_EQ(result.keyStrengthResult, CertKeyStrengthResult::FAILURE);

    result.result = CertResult::SUCCESS;
    result.fingerprintMarkedAsValid = true;
    result.invalidReason = {CertStatus::VALID};
    result.identifierValidation = {CertIdentifierStatus::SUCCESS, "host.alpha.test"};
    EXPECT_EQ(printed(result),
              "[result : SUCCESS , invalid reason : [VALID] , identifier validation : [result : SUCCESS , matched ID : "
              "host.alpha.test] , fingerprint marked as valid : true]");
}

}  // namespace
}  // namespace vyn::cert
