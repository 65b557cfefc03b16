#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vyn::test {

/// Waits until `condition` holds or the generous deadline passes; answers whether it held. Tests wait for
/// conditions, never for a fixed time.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vyn::test
