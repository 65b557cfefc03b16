#pragma once

#include <cstdint>
#include <vector>

#include "vyn/common/Cookie.h"

namespace vyn::http {

/// What an easy handle's cookie jar held when it was last read, so that a transfer need not have libcurl list and
/// format the whole jar again when nothing can have changed it.
///
/// libcurl's jar changes only through the lines given to it (CURLOPT_COOKIELIST), the "Set-Cookie" headers it
/// receives, and the cookies it drops once their time has passed. A line given again replaces its equal in place.
/// So a transfer that gives the jar the same lines as the transfer before it, when neither received a cookie,
/// leaves the jar as that one left it, as long as nothing in the jar or among the lines has expired. For the same
/// reason a line need not be given again at all while the jar is as the last read found it, when the transfer read
/// gave the same line at the same place and no two of its lines bear one name.
///
/// Used by whichever thread holds the handle's transfer.
class CookieJarMemo {
public:
    /// A transfer on the handle is being configured. What was remembered describes the jar only until then.
    void beginTransfer();
    /// The transfer gave the jar this line; `taken` is false when libcurl refused the option, which leaves it unknown
    /// whether the jar took it.
    void noteLine(const common::Cookie& line, bool taken);
    /// Giving the jar `line` as the transfer's next line would change nothing in it. `now` as below.
    bool holdsAlready(const common::Cookie& line, std::int64_t now) const;

    /// The jar's cookies as last read, when a read now would give the same; null when the jar must be read.
    /// `cookieReceived`: the transfer received a "Set-Cookie" header. `now`: seconds since 1970 on the clock that
    /// libcurl expires cookies by.
    const std::vector<common::Cookie>* unchangedJar(bool cookieReceived, std::int64_t now) const;
    /// What a read of the jar gave at the end of the transfer.
    void remember(const std::vector<common::Cookie>& jar, bool cookieReceived);

private:
    std::vector<common::Cookie> lines_;
    bool linesUncertain_ = false;
    /// lines_ begins as readLines_ does, so that the jar is still as it was read.
    bool linesAsRead_ = false;
    /// The lines of the transfer that was read last, and what the jar held after it; valid only when that transfer
    /// received no cookie and libcurl took every line it was given.
    std::vector<common::Cookie> readLines_;
    std::vector<common::Cookie> readJar_;
    bool readNamesDistinct_ = false;
    bool readValid_ = false;
    /// readValid_ as it stood when the transfer under way began.
    bool comparable_ = false;
};

}  // namespace vyn::http
