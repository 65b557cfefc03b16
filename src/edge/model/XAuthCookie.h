#pragma once

#include <vector>

#include "vyn/common/Cookie.h"

namespace vyn::edge {

/// The name of the edge session cookie.
inline constexpr const char* kXAuthCookieName = "X-Auth";

/// The last cookie of the list named exactly "X-Auth", or an empty cookie.
common::Cookie getXAuthCookie(const std::vector<common::Cookie>& cookies);

}  // namespace vyn::edge
