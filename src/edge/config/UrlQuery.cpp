/*
 * Writes a value byte by byte in percent-encoded form for use in a URL query.
 */
#include "edge/config/UrlQuery.h"

#include "framework/util/Ascii.h"

namespace vyn::edge {

std::string percentEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char c : value) {
        if (ascii::isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            // Where char is signed, the byte 0xC3 would shift to a negative index; as unsigned
            // char it gives "%C3".
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace vyn::edge
