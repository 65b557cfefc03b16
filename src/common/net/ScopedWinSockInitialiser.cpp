#include "common/net/ScopedWinSockInitialiser.h"

#include "common/net/SocketStartup.h"
#include "platform/logger/Log.h"

namespace vyn::ip {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils.common");

}  // namespace

ScopedWinSockInitialiser::ScopedWinSockInitialiser() {
    const auto result = common::net::startSockets(common::net::kSocketVersion);
    if (result.error != 0) {
        VYN_LOG_ERROR(kLogger) << "WSAStartup failed with error code: " << result.error;
        return;
    }
    if (result.version != common::net::kSocketVersion) {
        VYN_LOG_WARNING(kLogger) << "Could not find a usable version of Winsock.dll - requested version: "
                                 << result.version;
    }
    // Started either way, so the clean-up always balances the start-up.
    initialised = true;
}

ScopedWinSockInitialiser::~ScopedWinSockInitialiser() {
    if (!initialised) {
        return;
    }
    int error = 0;
    if (!common::net::cleanupSockets(error)) {
        VYN_LOG_WARNING(kLogger) << "WSACleanup failed with error code: " << error;
    }
}

}  // namespace vyn::ip
