/*
 * Classifies, converts and compares characters by plain range checks, so a byte outside the ASCII
 * letters, such as part of a UTF-8 sequence, passes through the case functions unchanged. The text
 * functions build on the character ones and compare by folding both sides to upper case.
 */
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

/// Case and number helpers that follow ASCII whatever the locale says.
namespace vyn::ascii {

constexpr char toUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char toLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool isAlnum(char c) {
    return isAlpha(c) || isDigit(c);
}
/// Tab, line feed, vertical tab, form feed, carriage return and space.
constexpr bool isSpace(char c) {
    // Tab to carriage return are the adjacent codes 9 to 13, so one range covers five of the six
    // characters.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline std::string toUpper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = toUpper(c);
    }
    return result;
}

inline std::string toLower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = toLower(c);
    }
    return result;
}

constexpr bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toUpper(a[i]) != toUpper(b[i])) {
            return false;
        }
    }
    return true;
}

/// Whether `text` holds `part` somewhere, letters compared without case; an empty part is everywhere.
constexpr bool icontains(std::string_view text, std::string_view part) {
    // std::search answers the end both for no match and for an empty part in an empty text, hence
    // the separate test for an empty part.
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return toUpper(a) == toUpper(b); }) != text.end() ||
           part.empty();
}

constexpr bool startsWith(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}

constexpr bool istartsWith(std::string_view text, std::string_view prefix) {
    // The size test comes first, since substr would cut a short text without complaint.
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// Answers a view into the caller's characters, which must outlive it; a text of spaces alone ends
// up empty.
constexpr std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace vyn::ascii
