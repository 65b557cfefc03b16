#pragma once

#include <cstring>
#include <string>

namespace vyn {

/// The system's text for an error number. Unlike std::strerror, safe on any thread.
inline std::string errnoText(int error) {
    char buffer[256];
    // The GNU form: answers the text, written to `buffer` or a static one.
    return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace vyn
