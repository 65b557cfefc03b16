/*
 * Checks how an identity built from reference, mandatory and SNI identifiers is validated, which
 * identifier it answers with, and how it prints. Each identity comes from a builder whose setters
 * chain. The matched identifier is set afterwards on the finished object and changes later
 * answers. Blank reference identifiers are ignored for matching but still show up in the printed
 * text.
 */
#include "vyn/cert/Identity.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::cert {
namespace {

// Two views of the same input: " host " is trimmed to "host" for comparing, but printed with its
// blanks so that a log shows what was configured.
TEST(Identity, ReferenceIdentifiersAreTrimmedButPrintedAsGiven) {
    auto identity = IdentityBuilder().setReferenceIdentifier(" host ").build();
    EXPECT_TRUE(identity.isValid());
    EXPECT_EQ(identity.getReferenceIdentifiers(), std::vector<std::string>{"host"});
    EXPECT_EQ(identity.toString(), "Reference identifiers: [' host ']");
    // Parts that were not set are left out, so an identity with nothing in it prints as an empty
    // string.
    EXPECT_EQ(IdentityBuilder().build().toString(), "");
}

// At least one reference identifier must be non-blank, and a mandatory one must not be empty if
// set. An SNI identifier also needs a mandatory one beside it. The blank mandatory case is valid:
// " " is not empty, and unlike reference identifiers it is not trimmed for this check.
TEST(Identity, Validity) {
    const struct {
        const char* name;
        IdentityBuilder builder;
        const char* message;  // null when valid
    } cases[] = {
        {"blank references", IdentityBuilder().setReferenceIdentifiers({"", "  "}),
         "No valid reference identifier stored. The identity is invalid"},
        {"empty mandatory", IdentityBuilder().setReferenceIdentifier("r").setMandatoryReferenceIdentifier(""),
         "Empty mandatory reference identifier stored. The identity is invalid"},
        {"blank mandatory", IdentityBuilder().setReferenceIdentifier("r").setMandatoryReferenceIdentifier(" "),
         nullptr},
        {"SNI without mandatory",
         IdentityBuilder().setReferenceIdentifier("r").setMandatoryReferenceIdentifierForSni("s"),
         "Empty mandatory reference identifier stored. The identity is invalid"},
        {"empty SNI",
         IdentityBuilder()
             .setReferenceIdentifier("r")
             .setMandatoryReferenceIdentifier("m")
             .setMandatoryReferenceIdentifierForSni(""),
         "Empty mandatory reference identifier stored for SNI. The identity is invalid"},
        {"everything",
         IdentityBuilder()
             .setReferenceIdentifier("r")
             .setMandatoryReferenceIdentifier("m")
             .setMandatoryReferenceIdentifierForSni("s"),
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew in each pass, so a message from an earlier case cannot satisfy a later one.
        test::LogCapture capture;
        EXPECT_EQ(c.builder.build().isValid(), c.message == nullptr);
        if (c.message) {
            EXPECT_TRUE(capture.contains(c.message)) << capture.text();
        }
    }
}

TEST(Identity, WhichIdentifierItStandsFor) {
    // The blank entry is skipped, which makes "a" the first usable identifier.
    auto identity = IdentityBuilder().setReferenceIdentifiers({" ", "a", "b"}).build();
    EXPECT_EQ(identity.getReferenceIdentifier(), "a");
    EXPECT_EQ(identity.getIdentifierToDisplay(), "a");
    // Once a match is known it replaces the first entry, both as the identifier and as the text to
    // display.
    identity.setMatchedReferenceIdentifier("b");
    EXPECT_EQ(identity.getReferenceIdentifier(), "b");
    EXPECT_EQ(identity.getIdentifierToDisplay(), "b");

    auto displayed = IdentityBuilder().setReferenceIdentifiers({"a", "b"}).setIdentifierToDisplay("x").build();
    // An explicit display text survives the match: "x" is still shown while the identifier itself
    // becomes "b".
    displayed.setMatchedReferenceIdentifier("b");
    EXPECT_EQ(displayed.getIdentifierToDisplay(), "x");
    EXPECT_EQ(displayed.getReferenceIdentifier(), "b");

    auto mandatory = IdentityBuilder().setReferenceIdentifier("r").setMandatoryReferenceIdentifier("m").build();
    // A mandatory identifier takes precedence over the plain reference "r", and the SNI one below
    // takes precedence over both.
    EXPECT_EQ(mandatory.getReferenceIdentifier(), "m");
    auto sni = IdentityBuilder()
                   .setReferenceIdentifier("r")
                   .setMandatoryReferenceIdentifier("m")
                   .setMandatoryReferenceIdentifierForSni("s")
                   .build();
    EXPECT_EQ(sni.getReferenceIdentifier(), "s");
    EXPECT_TRUE(sni.hasMandatoryReferenceIdentifierForSni());
    EXPECT_EQ(sni.getMandatoryReferenceIdentifierForSni(), "s");
    // With no identifiers at all the answer is an empty string.
    EXPECT_EQ(IdentityBuilder().build().getReferenceIdentifier(), "");
}

TEST(Identity, Printing) {
    auto identity = IdentityBuilder()
                        .setReferenceIdentifier("r")
                        .setMandatoryReferenceIdentifier("m")
                        .setIdentifierToDisplay("d")
                        .build();
    // The order is fixed and does not follow the setter calls; parts are joined by "; " with none
    // trailing.
    EXPECT_EQ(identity.toString(),
              "Mandatory reference identifier: 'm'; Reference identifiers: ['r']; Identifier to "
              "display: 'd'");
    auto full = IdentityBuilder()
                    .setReferenceIdentifiers({"a", " "})
                    .setMandatoryReferenceIdentifier("m")
                    .setMandatoryReferenceIdentifierForSni("s")
                    .build();
    // The match has to be set before printing to appear, and it comes last. The blank second
    // reference is printed too, though it is never used for matching.
    full.setMatchedReferenceIdentifier("a");
    EXPECT_EQ(
        full.toString(),
        "Mandatory reference identifier for SNI: 's'; Mandatory reference identifier: 'm'; Reference identifiers: "
        "['a', ' ']; Matched reference Identifier: 'a'");
}

}  // namespace
}  // namespace vyn::cert
