#pragma once

#include <cstddef>
#include <optional>

namespace vyn::netutils::memory {

/// The recorded size of a block that libcurl holds, for tests and diagnostics.
std::optional<std::size_t> recordedSize(const void* pointer);

}  // namespace vyn::netutils::memory
