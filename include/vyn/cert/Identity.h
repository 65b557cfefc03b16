#pragma once

#include <string>
#include <vector>

#include "vyn/framework/Export.h"

namespace vyn::cert {

/// The names one verification checks a certificate against: reference identifiers (any one may match), an
/// optional mandatory identifier and an optional mandatory identifier for SNI (each must match), the identifier to
/// show the user, and, once known, the identifier that matched. A plain value, owned by one verification.
class VYN_EXPORT Identity {
public:
    /// Built through IdentityBuilder.
    Identity() = default;

    /// The reference identifiers trimmed of blanks, blank ones dropped, in their order.
    std::vector<std::string> getReferenceIdentifiers() const;
    bool hasReferenceIdentifiers() const;
    bool hasMandatoryReferenceIdentifier() const;
    std::string getMandatoryReferenceIdentifier() const;
    bool hasMandatoryReferenceIdentifierForSni() const;
    std::string getMandatoryReferenceIdentifierForSni() const;
    /// The identifier this verification stands for: the matched one, else the SNI one, else the mandatory one,
    /// else the first reference identifier.
    std::string getReferenceIdentifier() const;
    std::string getIdentifierToDisplay() const;
    void setMatchedReferenceIdentifier(std::string identifier);
    bool isValid() const;
    /// For debug lines; it carries identities, so pass it through the personal-data filter before logging.
    std::string toString() const;

private:
    friend class IdentityBuilder;

    std::vector<std::string> _referenceIdentifiers;
    bool _mandatorySet = false;
    std::string _mandatoryReferenceIdentifier;
    std::string _identifierToDisplay;
    std::string _matchedReferenceIdentifier;
    bool _mandatoryForSniSet = false;
    std::string _mandatoryReferenceIdentifierForSni;
};

/// Collects the identifiers of one verification and builds its Identity. A plain value; not synchronised.
class VYN_EXPORT IdentityBuilder {
public:
    IdentityBuilder& setReferenceIdentifiers(const std::vector<std::string>& identifiers);
    IdentityBuilder& setReferenceIdentifier(const std::string& identifier);
    IdentityBuilder& setMandatoryReferenceIdentifier(const std::string& identifier);
    IdentityBuilder& setMandatoryReferenceIdentifierForSni(const std::string& identifier);
    IdentityBuilder& setIdentifierToDisplay(const std::string& identifier);
    /// An SNI identifier makes the mandatory one mandatory too, even when none was set: such an Identity is invalid.
    Identity build() const;

private:
    std::vector<std::string> referenceIdentifiers_;
    bool mandatorySet_ = false;
    std::string mandatoryReferenceIdentifier_;
    std::string identifierToDisplay_;
    bool mandatoryForSniSet_ = false;
    std::string mandatoryReferenceIdentifierForSni_;
};

}  // namespace vyn::cert
