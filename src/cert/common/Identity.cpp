/*
 * Holds the names a peer's certificate may be matched against, and the builder that fills them in.
 * The builder notes not just the values but whether each mandatory one was set, and build() copies
 * both into an Identity. isValid() uses that to tell an identifier that was never asked for from
 * one that was given as empty. The matched identifier is not part of building; it is stored later,
 * and from then on comes first in getReferenceIdentifier().
 */
#include "vyn/cert/Identity.h"

#include "common/text/TextUtils.h"
#include "platform/logger/Log.h"

namespace vyn::cert {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert.");

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

}  // namespace

// Trims on reading and drops blank entries, keeping order and duplicates: {" a ", "  ", "b"} gives
// {"a", "b"}. The stored list stays untrimmed.
std::vector<std::string> Identity::getReferenceIdentifiers() const {
    std::vector<std::string> identifiers;
    for (const auto& identifier : _referenceIdentifiers) {
        std::string trimmed = common::trimWhitespace(identifier);
        if (!trimmed.empty()) {
            identifiers.push_back(std::move(trimmed));
        }
    }
    return identifiers;
}

// Same answer as checking getReferenceIdentifiers() for emptiness, but it stops at the first
// usable entry and builds no list.
bool Identity::hasReferenceIdentifiers() const {
    for (const auto& identifier : _referenceIdentifiers) {
        if (!common::trimWhitespace(identifier).empty()) {
            return true;
        }
    }
    return false;
}

bool Identity::hasMandatoryReferenceIdentifier() const {
    return !_mandatoryReferenceIdentifier.empty();
}

std::string Identity::getMandatoryReferenceIdentifier() const {
    return _mandatoryReferenceIdentifier;
}

bool Identity::hasMandatoryReferenceIdentifierForSni() const {
    return !_mandatoryReferenceIdentifierForSni.empty();
}

std::string Identity::getMandatoryReferenceIdentifierForSni() const {
    return _mandatoryReferenceIdentifierForSni;
}

// Picks the one name that stands for this identity: the matched one, then the SNI one, then the
// mandatory one, then the first usable list entry, and "" if there is none. With mandatory "m" and
// list {"a"} it gives "m", and "a" once "a" has been set as matched.
std::string Identity::getReferenceIdentifier() const {
    // Pointers, because a braced list of strings would copy all three.
    for (const std::string* candidate :
         {&_matchedReferenceIdentifier, &_mandatoryReferenceIdentifierForSni, &_mandatoryReferenceIdentifier}) {
        if (!candidate->empty()) {
            return *candidate;
        }
    }
    auto identifiers = getReferenceIdentifiers();
    return identifiers.empty() ? "" : identifiers.front();
}

std::string Identity::getIdentifierToDisplay() const {
    return _identifierToDisplay.empty() ? getReferenceIdentifier() : _identifierToDisplay;
}

void Identity::setMatchedReferenceIdentifier(std::string identifier) {
    _matchedReferenceIdentifier = std::move(identifier);
}

// Needs a usable list entry even when a mandatory identifier is present; a mandatory name alone is
// not enough.
bool Identity::isValid() const {
    if (!hasReferenceIdentifiers()) {
        VYN_LOG_DEBUG(kLogger) << "No valid reference identifier stored. The identity is invalid";
        return false;
    }
    // The flag matters here: never set and empty is fine, set and empty is not.
    if (_mandatorySet && _mandatoryReferenceIdentifier.empty()) {
        VYN_LOG_DEBUG(kLogger) << "Empty mandatory reference identifier stored. The identity is invalid";
        return false;
    }
    if (_mandatoryForSniSet && _mandatoryReferenceIdentifierForSni.empty()) {
        VYN_LOG_DEBUG(kLogger) << "Empty mandatory reference identifier stored for SNI. The identity is invalid";
        return false;
    }
    return true;
}

// Lists just the parts that are present, for example "Mandatory reference identifier: 'a';
// Reference identifiers: ['a', 'b']". The text holds the names in clear, so pass it through
// log::pii when logging.
std::string Identity::toString() const {
    std::vector<std::string> items;
    if (!_mandatoryReferenceIdentifierForSni.empty()) {
        items.push_back("Mandatory reference identifier for SNI: " + quoted(_mandatoryReferenceIdentifierForSni));
    }
    if (!_mandatoryReferenceIdentifier.empty()) {
        items.push_back("Mandatory reference identifier: " + quoted(_mandatoryReferenceIdentifier));
    }
    if (hasReferenceIdentifiers()) {
        std::string list = "Reference identifiers: [";
        for (size_t i = 0; i < _referenceIdentifiers.size(); ++i) {
            // Prints the entries as stored, so blanks that getReferenceIdentifiers() would drop
            // show up between the quotes.
            list += (i == 0 ? "" : ", ") + quoted(_referenceIdentifiers[i]);
        }
        items.push_back(list + "]");
    }
    if (!_identifierToDisplay.empty()) {
        items.push_back("Identifier to display: " + quoted(_identifierToDisplay));
    }
    if (!_matchedReferenceIdentifier.empty()) {
        items.push_back("Matched reference Identifier: " + quoted(_matchedReferenceIdentifier));
    }
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : "; ") + items[i];
    }
    return text;
}

IdentityBuilder& IdentityBuilder::setReferenceIdentifiers(const std::vector<std::string>& identifiers) {
    referenceIdentifiers_ = identifiers;
    return *this;
}

// Replaces the whole list, as setReferenceIdentifiers does; whichever of the two is called last
// wins.
IdentityBuilder& IdentityBuilder::setReferenceIdentifier(const std::string& identifier) {
    referenceIdentifiers_ = {identifier};
    return *this;
}

IdentityBuilder& IdentityBuilder::setMandatoryReferenceIdentifier(const std::string& identifier) {
    mandatoryReferenceIdentifier_ = identifier;
    mandatorySet_ = true;
    return *this;
}

IdentityBuilder& IdentityBuilder::setMandatoryReferenceIdentifierForSni(const std::string& identifier) {
    mandatoryReferenceIdentifierForSni_ = identifier;
    mandatoryForSniSet_ = true;
    return *this;
}

IdentityBuilder& IdentityBuilder::setIdentifierToDisplay(const std::string& identifier) {
    identifierToDisplay_ = identifier;
    return *this;
}

// Leaves the builder unchanged, so it can be altered and built again.
Identity IdentityBuilder::build() const {
    Identity identity;
    identity._referenceIdentifiers = referenceIdentifiers_;
    identity._identifierToDisplay = identifierToDisplay_;
    // An SNI identifier also makes the ordinary mandatory one required. Setting only the SNI name
    // therefore gives _mandatorySet with an empty value, and isValid() returns false.
    if (mandatoryForSniSet_ || mandatorySet_) {
        identity._mandatorySet = true;
        identity._mandatoryReferenceIdentifier = mandatoryReferenceIdentifier_;
    }
    if (mandatoryForSniSet_) {
        identity._mandatoryForSniSet = true;
        identity._mandatoryReferenceIdentifierForSni = mandatoryReferenceIdentifierForSni_;
    }
    return identity;
}

}  // namespace vyn::cert
