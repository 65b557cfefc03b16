#include "http/transfer/CookieJarMemo.h"

#include <algorithm>

namespace vyn::http {
namespace {

// libcurl drops a cookie whose expiry, when it has one, lies before now.
bool mayHaveExpired(const std::vector<common::Cookie>& cookies, std::int64_t now) {
    return std::any_of(cookies.begin(), cookies.end(), [now](const common::Cookie& cookie) {
        const std::int64_t expiry = cookie.getExpirationDate();
        return expiry != 0 && expiry < now;
    });
}

}  // namespace

void CookieJarMemo::beginTransfer() {
    lines_.clear();
    linesUncertain_ = false;
    comparable_ = readValid_;
    readValid_ = false;
}

void CookieJarMemo::noteLine(const common::Cookie& line, bool taken) {
    lines_.push_back(line);
    linesUncertain_ = linesUncertain_ || !taken;
}

const std::vector<common::Cookie>* CookieJarMemo::unchangedJar(bool cookieReceived, std::int64_t now) const {
    if (!comparable_ || cookieReceived || linesUncertain_ || lines_ != readLines_ || mayHaveExpired(readJar_, now) ||
        mayHaveExpired(lines_, now)) {
        return nullptr;
    }
    return &readJar_;
}

void CookieJarMemo::remember(const std::vector<common::Cookie>& jar, bool cookieReceived) {
    comparable_ = false;
    readValid_ = !cookieReceived && !linesUncertain_;
    if (!readValid_) {
        readLines_.clear();
        readJar_.clear();
        return;
    }
    if (&jar != &readJar_) {
        readJar_ = jar;
    }
    readLines_.swap(lines_);
    lines_.clear();
}

}  // namespace vyn::http
