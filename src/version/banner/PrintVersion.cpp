#include <atomic>
#include <iomanip>
#include <sstream>
#include <string>

#include "platform/logger/Log.h"
#include "version/BuildStamp.h"
#include "version/banner/Version.h"

namespace vyn::version {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils.version");

constexpr char kFrame[] = "*--------------------------------------*";

std::atomic<bool>& bannerPending() {
    static auto* pending = new std::atomic<bool>(true);
    return *pending;
}

void addField(std::ostream& out, const char* label, const char* value) {
    out << "|\t" << std::left << std::setw(20) << label << value << '\n';
}

std::string bannerText() {
    std::ostringstream out;
    out << '\n' << kFrame << '\n' << "|\t\tVYN NetUtils" << '\n';
    addField(out, "Branch:", stamp::kBranch);
    addField(out, "Commit:", stamp::kCommit);
    addField(out, "Major Version:", stamp::kProductVersion);
    addField(out, "Minor Version:", stamp::kMinorVersion);
    addField(out, "Build Version:", stamp::kBuildNumber);
    addField(out, "Build Time:", stamp::kBuildTime);
    out << kFrame;
    return out.str();
}

}  // namespace

void Version::printVersion(bool log) {
    const std::string banner = bannerText();
    if (log) {
        VYN_LOG_INFO(kLogger) << banner;
    }
}

void Version::printVersionOnce() {
    if (bannerPending().exchange(false)) {
        printVersion(true);
    }
}

}  // namespace vyn::version
