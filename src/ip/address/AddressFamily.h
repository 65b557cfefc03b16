#pragma once

#include <string>

namespace vyn::ip {

/// AF_INET or AF_INET6 when the whole text is a numeric address of that family in standard form, otherwise 0.
/// Numeric forms that a resolver would also take (a bare "12345", shortened dotted forms) are no addresses here.
int getAddressFamily(const std::string& address);

}  // namespace vyn::ip
