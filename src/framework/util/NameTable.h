#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace vyn {

template <class E>
struct NameEntry {
    E value;
    const char* name;
};

/// The printed names of an enumeration, as one table:
///     constexpr auto kResultNames = nameTable<Result>({{Result::SUCCESS, "SUCCESS"}, {Result::FAILURE, "FAILURE"}});
template <class E, std::size_t N>
struct NameTable {
    NameEntry<E> entries[N];

    /// The name of `value`, or null when it has none.
    constexpr const char* find(E value) const {
        for (const auto& entry : entries) {
            if (entry.value == value) {
                return entry.name;
            }
        }
        return nullptr;
    }

    constexpr std::optional<E> parse(std::string_view name) const {
        for (const auto& entry : entries) {
            if (name == entry.name) {
                return entry.value;
            }
        }
        return std::nullopt;
    }

    /// Writes the name, or the bare number for a value without one.
    std::ostream& print(std::ostream& os, E value) const {
        if (const char* name = find(value)) {
            return os << name;
        }
        return os << static_cast<long long>(value);
    }

    /// What print writes, as a text.
    std::string text(E value) const {
        if (const char* name = find(value)) {
            return name;
        }
        return std::to_string(static_cast<long long>(value));
    }

    /// Writes the name, or "Unexpected value (n)" for a value without one.
    std::ostream& printOrUnexpected(std::ostream& os, E value) const {
        if (const char* name = find(value)) {
            return os << name;
        }
        return os << "Unexpected value (" << static_cast<long long>(value) << ")";
    }
};

template <class E, std::size_t N>
constexpr NameTable<E, N> nameTable(const NameEntry<E> (&entries)[N]) {
    NameTable<E, N> table{};
    for (std::size_t i = 0; i < N; ++i) {
        table.entries[i] = entries[i];
    }
    return table;
}

}  // namespace vyn
