#pragma once

#include <string>

/// Text helpers that several areas share. Case rules are ASCII whatever the locale, so only a to z change.

namespace vyn::common {

/// Drops tab, line feed, vertical tab, form feed, carriage return and space from both ends.
std::string trimWhitespace(const std::string& text);

}  // namespace vyn::common

namespace vyn {

/// The UTF-8 text as wide characters (UTF-32 here); empty when the text is empty or not valid UTF-8 (overlong
/// forms, surrogates and values beyond U+10FFFF included).
std::wstring utf8ToWide(const std::string& text);

/// The text with a to z upper-cased; every other byte stays.
std::string toUpper(std::string text);

}  // namespace vyn

namespace vyn::edge {

/// Equal when the texts have the same length and the same bytes once a to z are upper-cased. Edge credentials and
/// certificate identities are compared with it.
bool caseInsensitiveEquals(const std::string& a, const std::string& b);

}  // namespace vyn::edge
