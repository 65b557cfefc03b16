#pragma once

#include <string>

namespace vyn::common {

/// Splits a user name in e-mail form at its last "@" into user part and domain. Nothing else is checked: empty
/// parts, spaces, further "@" in the user part and domains without a dot are all taken as they are.
class EmailAddressParser {
public:
    /// Without an "@" the whole text is the user name and the domain is empty (with a warning); an empty text gives
    /// two empty parts (with a warning).
    explicit EmailAddressParser(const std::string& emailAddress);

    std::string getUsername() const { return username; }
    std::string getDomain() const { return domain; }

private:
    std::string domain;
    std::string username;
};

}  // namespace vyn::common
