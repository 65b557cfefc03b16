#pragma once

// Cuts one fuzzer input into the pieces a harness needs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vyn::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return rest_.empty(); }

    /// The first byte, or 0 when none is left.
    std::uint8_t takeByte() {
        if (rest_.empty()) {
            return 0;
        }
        const auto byte = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return byte;
    }

    /// Up to the next `separator`, which is dropped; all that is left when there is none.
    std::string takeUntil(char separator) {
        const auto end = rest_.find(separator);
        std::string piece(rest_.substr(0, end));
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return piece;
    }

    /// Up to and with the next line feed, as libcurl hands over a header line.
    std::string takeLine() {
        const auto end = rest_.find('\n');
        std::string line(rest_.substr(0, end == std::string_view::npos ? end : end + 1));
        rest_.remove_prefix(line.size());
        return line;
    }

    std::string takeRest() {
        std::string all(rest_);
        rest_ = {};
        return all;
    }

private:
    std::string_view rest_;
};

}  // namespace vyn::fuzz
