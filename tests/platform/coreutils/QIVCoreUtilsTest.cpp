#include "platform/coreutils/QIVCoreUtils.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/WaitUntil.h"
#include "vyn/framework/Event.h"
#include "vyn/platform/PlatformSettings.h"

namespace QIVCoreUtils {
namespace {

TEST(CoreUtilsThreadPool, RunsEachTaskOnceOnAnotherThread) {
    std::atomic<int> runs{0};
    std::atomic<bool> sameThread{false};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 20; ++i) {
        ThreadUtils::runInThreadPool(
            [&] {
                sameThread = sameThread || std::this_thread::get_id() == caller;
                ++runs;
            },
            "count");
    }
    EXPECT_TRUE(vyn::test::waitUntil([&] { return runs == 20; }));
    EXPECT_FALSE(sameThread);
}

TEST(CoreUtilsThreadPool, GrowsSoThatBlockedTasksDelayNoOther) {
    // Eight tasks that wait for the ninth: they only finish if the pool runs them all at once.
    auto release = std::make_shared<vyn::Event>(false);
    std::atomic<int> finished{0};
    for (int i = 0; i < 8; ++i) {
        ThreadUtils::runInThreadPool(
            [release, &finished] {
                release->wait();
                ++finished;
            },
            "blocked");
    }
    ThreadUtils::runInThreadPool([release] { release->set(); }, "release");
    EXPECT_TRUE(vyn::test::waitUntil([&] { return finished == 8; }));
}

TEST(CoreUtilsText, NumbersAndCase) {
    const struct {
        const char* text;
        long value;
    } numbers[] = {{"42", 42},
                   {"-17", -17},
                   {"", 0},
                   {"junk", 0},
                   {"12abc", 12},
                   {"99999999999", INT32_MAX},
                   {"-99999999999", INT32_MIN}};
    for (const auto& n : numbers) {
        EXPECT_EQ(toLong(n.text), n.value) << n.text;
    }
    EXPECT_EQ(toString(-2147483647L - 1), "-2147483648");
    EXPECT_TRUE(caseInsensitiveStringEquals("User-Agent", "user-AGENT"));
    EXPECT_FALSE(caseInsensitiveStringEquals("User-Agent", "User-Agents"));
    EXPECT_EQ(toUppercase("ntlm"), "NTLM");
}

TEST(CoreUtilsFiles, ConfigurationDirectoryIsCreatedPrivate) {
    const auto root = std::filesystem::temp_directory_path() / ("vyn-config-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    vyn::platform::PlatformSettings::setConfigDirectory((root / "nested" / "dir").string());
    const std::string directory = FileUtils::getConfigDirectory();
    EXPECT_EQ(directory, (root / "nested" / "dir").string());
    struct stat status {};
    ASSERT_EQ(stat(directory.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    vyn::platform::PlatformSettings::setConfigDirectory("");
    std::filesystem::remove_all(root);
}

TEST(CoreUtilsFiles, DefaultDirectoryFollowsXdg) {
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(vyn::platform::PlatformSettings::getConfigDirectory(), "/somewhere/config/vynnetutils");
    if (previous) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_NE(SystemUtils::getHttpUserAgent().find("vynnetutils/"), std::string::npos);
}

// The host's text replaces the default for every request from then on, and an empty one brings the default back.
TEST(CoreUtilsSettings, TheUserAgentIsTheHostsLastTextOrTheDefault) {
    using vyn::platform::PlatformSettings;
    const std::string standard = SystemUtils::getHttpUserAgent();
    for (const std::string given : {"host/1", "host/2 (with a longer comment than fits in a short string)", ""}) {
        PlatformSettings::setHttpUserAgent(given);
        EXPECT_EQ(SystemUtils::getHttpUserAgent(), given.empty() ? standard : given) << given;
    }
}

}  // namespace
}  // namespace QIVCoreUtils
