/*
 * Tells whether the cookie jar is still as the last read found it, by comparing the lines given to
 * it, in order, with those of the transfer that was read. A transfer starts with beginTransfer,
 * reports its lines through noteLine and closes with unchangedJar and remember; one that never
 * reaches remember leaves the next nothing to compare with.
 */
#include "http/transfer/CookieJarMemo.h"

#include <algorithm>

#include "framework/util/Ascii.h"

namespace vyn::http {
namespace {

// libcurl drops a cookie whose expiry, when it has one, lies before now.
bool hasExpired(const common::Cookie& cookie, std::int64_t now) {
    const std::int64_t expiry = cookie.getExpirationDate();
    // With now at 100, an expiry of 99 has passed and one of 100 has not.
    return expiry != 0 && expiry < now;
}

bool mayHaveExpired(const std::vector<common::Cookie>& cookies, std::int64_t now) {
    return std::any_of(cookies.begin(), cookies.end(),
                       [now](const common::Cookie& cookie) { return hasExpired(cookie, now); });
}

// libcurl replaces a cookie of the same name (ignoring case) for the same domain and path; names alone are stricter.
bool namesDistinct(const std::vector<common::Cookie>& cookies) {
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        for (std::size_t j = i + 1; j < cookies.size(); ++j) {
            if (ascii::iequals(cookies[i].getName(), cookies[j].getName())) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void CookieJarMemo::beginTransfer() {
    lines_.clear();
    linesUncertain_ = false;
    comparable_ = readValid_;
    linesAsRead_ = comparable_;
    readValid_ = false;
}

void CookieJarMemo::noteLine(const common::Cookie& line, bool taken) {
    // The size before the push is this line's place. One mismatch keeps the flag false for the
    // rest of the transfer.
    linesAsRead_ = linesAsRead_ && taken && lines_.size() < readLines_.size() && readLines_[lines_.size()] == line;
    lines_.push_back(line);
    linesUncertain_ = linesUncertain_ || !taken;
}

bool CookieJarMemo::holdsAlready(const common::Cookie& line, std::int64_t now) const {
    // Places count the noted lines, so a line left out on this answer must still go through
    // noteLine, or the next one is compared at the wrong place.
    return linesAsRead_ && readNamesDistinct_ && lines_.size() < readLines_.size() &&
           readLines_[lines_.size()] == line && !hasExpired(line, now) && !mayHaveExpired(readJar_, now);
}

const std::vector<common::Cookie>* CookieJarMemo::unchangedJar(bool cookieReceived, std::int64_t now) const {
    // The whole lists are compared because linesAsRead_ only proves an equal beginning: after a
    // read with lines A and B, a transfer that gave A alone gets null.
    if (!comparable_ || cookieReceived || linesUncertain_ || lines_ != readLines_ || mayHaveExpired(readJar_, now) ||
        mayHaveExpired(lines_, now)) {
        return nullptr;
    }
    return &readJar_;
}

void CookieJarMemo::remember(const std::vector<common::Cookie>& jar, bool cookieReceived) {
    comparable_ = false;
    linesAsRead_ = false;
    readValid_ = !cookieReceived && !linesUncertain_;
    if (!readValid_) {
        readLines_.clear();
        readJar_.clear();
        return;
    }
    // The caller may hand back the very vector that unchangedJar returned, which needs no copy.
    if (&jar != &readJar_) {
        readJar_ = jar;
    }
    readLines_.swap(lines_);
    lines_.clear();
    readNamesDistinct_ = namesDistinct(readLines_);
}

}  // namespace vyn::http
