#pragma once

#include <optional>

namespace vyn::common {

/// Whether OpenSSL's default properties ask for FIPS-approved algorithms. Safe on any thread.
class FipsUtils {
public:
    static bool isFipsEnabled();
};

namespace testing {
/// Makes isFipsEnabled answer `enabled` instead of asking OpenSSL; nullopt asks OpenSSL again.
void overrideFipsMode(std::optional<bool> enabled);
}  // namespace testing

}  // namespace vyn::common
