#pragma once

#include <cstddef>
#include <string>

namespace vyn {

/// A body collected from a C library's write callback, up to a limit: what the server sends cannot grow it past
/// `maxBytes`.
struct BoundedBody {
    std::string body;
    std::size_t maxBytes = 0;
};

/// The write callback (libcurl's shape) that appends to the BoundedBody at `user`. A piece that would pass the limit,
/// or that cannot be stored, answers 0, which aborts the transfer.
extern "C" inline std::size_t appendToBoundedBody(char* data, std::size_t size, std::size_t count,
                                                  void* user) noexcept {
    auto* sink = static_cast<BoundedBody*>(user);
    const std::size_t length = size * count;
    if (sink->body.size() + length > sink->maxBytes) {
        return 0;
    }
    try {
        sink->body.append(data, length);
    } catch (...) {
        return 0;
    }
    return length;
}

}  // namespace vyn
