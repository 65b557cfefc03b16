/*
 * Encodes bytes as Base64 text in the standard or the URL alphabet, and supplies the decoding
 * table and padding strings of each. An Encoding object selects the variant; base64Encode takes
 * only the alphabet from it and writes no padding, so a caller that wants padding adds it. The two
 * encoding objects, like the padding strings, are never destroyed.
 */
#include "vyn/framework/Base64.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vyn {

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64urlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// A multiple of four, so a break falls between groups, after every 54 input bytes.
constexpr std::size_t kLineCharacters = 72;
constexpr std::string_view kLineBreak = "\r\n";

// Maps a character to its six-bit value, and one outside the alphabet to 0xFF, which no value from
// 0 to 63 can equal. The parameter's size admits only 64 characters and their terminator.
constexpr std::array<std::uint8_t, 256> decodingTableFor(const char (&alphabet)[65]) {
    std::array<std::uint8_t, 256> table{};
    table.fill(0xFF);
    for (std::uint8_t value = 0; value < 64; ++value) {
        table[static_cast<unsigned char>(alphabet[value])] = value;
    }
    // Padding reads as zero bits, the same as 'A', so the table alone cannot tell the two apart.
    table['='] = 0;
    return table;
}

constexpr auto kBase64Table = decodingTableFor(kBase64Alphabet);
constexpr auto kBase64urlTable = decodingTableFor(kBase64urlAlphabet);

// Built on first use and never destroyed, so that they may be used from any static initialiser or destructor.
const std::string& equalsSign() {
    static const auto* text = new std::string("=");
    return *text;
}

const std::string& percentEncodedEqualsSign() {
    static const auto* text = new std::string("%3D");
    return *text;
}

}  // namespace

Encoding::~Encoding() = default;

const Base64Encoding& Base64Encoding::instance() {
    static const auto* encoding = new Base64Encoding;
    return *encoding;
}

const char* Base64Encoding::alphabet() const {
    return kBase64Alphabet;
}

const std::uint8_t* Base64Encoding::decodingTable() const {
    return kBase64Table.data();
}

const std::string& Base64Encoding::encodingPadding() const {
    return equalsSign();
}

const std::string& Base64Encoding::decodingPadding() const {
    return equalsSign();
}

const Base64urlEncoding& Base64urlEncoding::instance() {
    static const auto* encoding = new Base64urlEncoding;
    return *encoding;
}

const char* Base64urlEncoding::alphabet() const {
    return kBase64urlAlphabet;
}

const std::uint8_t* Base64urlEncoding::decodingTable() const {
    return kBase64urlTable.data();
}

// Escaped, so that the padding can stand in a URL; the decoding side names the plain sign.
const std::string& Base64urlEncoding::encodingPadding() const {
    return percentEncodedEqualsSign();
}

const std::string& Base64urlEncoding::decodingPadding() const {
    return equalsSign();
}

std::string base64Encode(const Encoding& encoding, const void* bytes, std::uint32_t count, bool lineBreaks) {
    if (!bytes || count == 0) {
        return {};
    }
    const auto* in = static_cast<const unsigned char*>(bytes);
    const char* alphabet = encoding.alphabet();
    // Rounds up to the unpadded length: 1, 2, 3 and 4 bytes give 2, 3, 4 and 6 characters. Widened
    // first, because four times the count can exceed 32 bits.
    const std::size_t characters = (std::size_t{count} * 4 + 2) / 3;
    // Written in place into a string of its final size: appending character by character cost more than encoding.
    std::string out(characters + (lineBreaks ? characters / kLineCharacters * kLineBreak.size() : 0), '\0');
    char* next = out.data();
    std::size_t written = 0;
    std::uint32_t i = 0;
    for (; i + 3 <= count; i += 3) {
        // Regroups 24 bits as four sixes: 77, 97, 110 become 19, 22, 5, 46, which is "TWFu".
        const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        next[0] = alphabet[b0 >> 2];
        next[1] = alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        next[2] = alphabet[((b1 & 15) << 2) | (b2 >> 6)];
        next[3] = alphabet[b2 & 63];
        next += 4;
        written += 4;
        // Counts characters without the breaks. A full last line gets one too: 54 bytes give 72
        // characters and a break, 74 in all.
        if (lineBreaks && written % kLineCharacters == 0) {
            next = std::copy(kLineBreak.begin(), kLineBreak.end(), next);
        }
    }
    // The missing low bits are zero: 77 alone gives "TQ", and 77, 97 give "TWE". These two or
    // three characters cannot fill a line, so no break is due.
    if (count - i == 1) {
        const unsigned b0 = in[i];
        *next++ = alphabet[b0 >> 2];
        *next++ = alphabet[(b0 & 3) << 4];
    } else if (count - i == 2) {
        const unsigned b0 = in[i], b1 = in[i + 1];
        *next++ = alphabet[b0 >> 2];
        *next++ = alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *next++ = alphabet[(b1 & 15) << 2];
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
    return out;
}

std::string base64urlEncode(const void* bytes, std::uint32_t count, bool lineBreaks) {
    return base64Encode(Base64urlEncoding::instance(), bytes, count, lineBreaks);
}

}  // namespace vyn
