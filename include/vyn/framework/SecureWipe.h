#pragma once

#include <cstdint>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn {

/// Zero-fills `length` bytes in a way the compiler may not drop.
VYN_EXPORT void secureZero(void* data, std::uint32_t length);

/// Zero-fills the string's characters, then empties it.
VYN_EXPORT void wipeString(std::string& text);

}  // namespace vyn
