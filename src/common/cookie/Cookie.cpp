#include "vyn/common/Cookie.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "framework/secure/SecureStringInternals.h"
#include "framework/util/Ascii.h"
#include "platform/logger/Log.h"
#include "vyn/framework/SecureWipe.h"

namespace vyn::common {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.http");

constexpr std::size_t kFieldCount = 7;
constexpr std::string_view kHttpOnlyMarker = "#HttpOnly_";

// The fields of a line as views into it: each tab ends one field, and text after the last tab is a field only when
// it is not empty. Nothing is copied, so nothing needs wiping.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const auto tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            break;
        }
        line.remove_prefix(tab + 1);
    }
    return fields;
}

// "TRUE", "true" and any other case of the word read as true; everything else as false.
bool readFlag(std::string_view field) {
    return ascii::iequals(field, "true");
}

// A signed decimal number at the start of the field (after white space), held to the 32-bit range, since libcurl
// writes expiry times that a 32-bit time would not hold; 0 when the field does not begin with a number.
long readExpiry(std::string_view field) {
    constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
    while (!field.empty() && ascii::isSpace(field.front())) {
        field.remove_prefix(1);
    }
    bool negative = false;
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    std::int64_t magnitude = 0;
    for (const char c : field) {
        if (!ascii::isDigit(c)) {
            break;
        }
        magnitude = std::min(magnitude * 10 + (c - '0'), kHighest + 1);
    }
    const std::int64_t number = negative ? -magnitude : magnitude;
    return static_cast<long>(std::clamp(number, kLowest, kHighest));
}

std::string plainText(const vyn::SecureString& secure) {
    vyn::SecureBuffer buffer;
    secure.decryptInto(buffer);
    return buffer.c_str();
}

}  // namespace

Cookie::Cookie(const std::string& rawFormat) {
    parse(rawFormat);
}

void Cookie::parse(const std::string& line) {
    const auto fields = splitFields(line);
    if (fields.size() < kFieldCount) {
        VYN_LOG_ERROR(kLogger) << "Unexpected number of tokens in cookie raw format : " << fields.size();
        return;
    }
    domain = fields[0];
    tailMatchAllowed = readFlag(fields[1]);
    path = fields[2];
    secureConnectionRequired = readFlag(fields[3]);
    expirationDate = readExpiry(fields[4]);
    name = fields[5];
    std::string plainValue(fields[6]);
    value = vyn::SecureString(plainValue);
    vyn::wipeString(plainValue);
    rawFormat = vyn::SecureString(line);
}

std::string Cookie::getDomain() const {
    if (domain.find(kHttpOnlyMarker) != std::string::npos) {
        return domain.substr(kHttpOnlyMarker.size());
    }
    return domain;
}

std::string Cookie::getValue() const {
    return plainText(value);
}

std::string Cookie::getRawFormat() const {
    return plainText(rawFormat);
}

bool Cookie::operator==(const Cookie& other) const {
    // Copies of a cookie share its encrypted line, and a jar's cookies are compared with their copies at every
    // request: the same cipher text is the same line, with no need to decrypt either.
    if (const auto iv = vyn::SecureStringInternals::iv(rawFormat);
        !iv.empty() && iv.data() == vyn::SecureStringInternals::iv(other.rawFormat).data()) {
        return true;
    }
    vyn::SecureBuffer mine;
    vyn::SecureBuffer theirs;
    rawFormat.decryptInto(mine);
    other.rawFormat.decryptInto(theirs);
    return mine.length() == theirs.length() &&
           std::memcmp(mine.c_str(), theirs.c_str(), static_cast<std::size_t>(mine.length())) == 0;
}

}  // namespace vyn::common
