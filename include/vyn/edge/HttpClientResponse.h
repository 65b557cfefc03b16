#pragma once

#include <string>
#include <vector>

#include "vyn/common/Cookie.h"
#include "vyn/framework/Export.h"

namespace vyn::edge {

/// The answer to one edge configuration request, as the HTTP client hands it back.
struct VYN_EXPORT HttpClientResponse {
    unsigned int statusCode = 0;
    std::vector<common::Cookie> cookies;  ///< the cookies the server set
    std::string body;
};

}  // namespace vyn::edge
