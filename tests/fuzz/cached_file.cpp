// The edge area's files in the configuration directory, which any program of the user may have written: bytes
// that are no sealed file at all, and sealed files whose text is the cached configuration, the session cookie's
// expiry and the reachable servers, read back as a new process reads them at start.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "edge/store/CachedEdgeFile.h"
#include "fuzz/FuzzInput.h"
#include "vyn/edge/ReachableEdgeServerManager.h"
#include "vyn/edge/RecentlyUsedServers.h"
#include "vyn/platform/PlatformSettings.h"

namespace {

constexpr vyn::edge::CachedEdgeFile kFiles[] = {vyn::edge::CachedEdgeFile("edge-config.dat"),
                                                vyn::edge::CachedEdgeFile("edge-cookie.dat"),
                                                vyn::edge::CachedEdgeFile("edge-server-info.dat")};

/// A directory of the run's own under the temporary directory, which the fuzz script empties afterwards.
bool useOwnDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vyn-fuzz-cache-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    vyn::platform::PlatformSettings::setConfigDirectory(pattern);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = useOwnDirectory();
    (void)ready;
    vyn::fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.takeByte();
    const vyn::edge::CachedEdgeFile& file = kFiles[choice % 3];
    const std::string content = input.takeRest();
    if ((choice & 0x80) != 0) {
        std::ofstream(file.path(), std::ios::binary | std::ios::trunc) << content;
        std::string text;
        (void)file.read(text);
    } else {
        for (const auto& other : kFiles) {
            (void)other.write(&other == &file ? content : std::string());
        }
    }
    vyn::edge::RecentlyUsedServers servers;
    vyn::edge::EdgeConfig config;
    (void)servers.getCachedEdgeConfig(config);
    const vyn::edge::ReachableEdgeServerManager reachable;
    return 0;
}
