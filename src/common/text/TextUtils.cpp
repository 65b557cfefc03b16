#include "common/text/TextUtils.h"

#include <optional>

#include "framework/util/Ascii.h"

namespace vyn::common {

std::string trimWhitespace(const std::string& text) {
    return std::string(ascii::trim(text));
}

}  // namespace vyn::common

namespace vyn {
namespace {

// One code point from the front of `text`, which is advanced past it; nothing when the bytes there are not a
// well-formed UTF-8 sequence.
std::optional<char32_t> decodeOne(std::string_view& text) {
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = 0;
    char32_t value = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        text.remove_prefix(1);
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, lowest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    text.remove_prefix(length);
    return value;
}

}  // namespace

std::wstring utf8ToWide(const std::string& text) {
    static_assert(sizeof(wchar_t) == 4, "wide characters hold whole code points");
    std::wstring wide;
    wide.reserve(text.size());
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto codePoint = decodeOne(rest);
        if (!codePoint) {
            return {};
        }
        wide += static_cast<wchar_t>(*codePoint);
    }
    return wide;
}

std::string toUpper(std::string text) {
    for (char& c : text) {
        c = ascii::toUpper(c);
    }
    return text;
}

}  // namespace vyn

namespace vyn::edge {

bool caseInsensitiveEquals(const std::string& a, const std::string& b) {
    return ascii::iequals(a, b);
}

}  // namespace vyn::edge
