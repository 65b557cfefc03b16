#include "platform/storage/EncryptFileUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"
#include "vyn/platform/PlatformSettings.h"

namespace vyn::storage {
namespace {

constexpr auto kCategory = FileCategoryType::USER_CACHE;

class EncryptFileUtilsTest : public ::testing::Test {
protected:
    EncryptFileUtilsTest() { vyn::platform::PlatformSettings::setConfigDirectory(dir_.path().string()); }
    ~EncryptFileUtilsTest() override { vyn::platform::PlatformSettings::setConfigDirectory(""); }

    std::string path(const char* name) const { return (dir_.path() / name).string(); }

    static std::optional<std::string> readBack(const std::string& file) {
        SecureString data(std::string("left alone"));
        if (!EncryptFileUtils::readDataFromFile(file, data, kCategory)) {
            SecureBuffer plain;
            data.decryptInto(plain);
            EXPECT_STREQ(plain.c_str(), "left alone");
            return std::nullopt;
        }
        SecureBuffer plain;
        data.decryptInto(plain);
        return std::string(plain.c_str(), static_cast<std::size_t>(plain.length()));
    }

    vyn::test::TempConfigDir dir_;
};

TEST_F(EncryptFileUtilsTest, AStoredFileIsReadBackByAnotherProcessAndHoldsNoPlainText) {
    const std::string secret = "<server>edge1.corp.localhost</server>";
    ASSERT_TRUE(EncryptFileUtils::writeDataToFile(path("edge-config.dat"), SecureString(secret), kCategory));
    EXPECT_EQ(dir_.read("edge-config.dat").value_or("").find("edge1"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(path("edge-config.dat").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(readBack(path("edge-config.dat")) == secret ? 0 : 1);
    }
    int exitStatus = 0;
    ASSERT_EQ(::waitpid(child, &exitStatus, 0), child);
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0) << "the other process read it";
}

TEST_F(EncryptFileUtilsTest, EmptyTextIsStoredAndADamagedOrMissingFileFails) {
    ASSERT_TRUE(EncryptFileUtils::writeDataToFile(path("a.dat"), SecureString(), kCategory));
    EXPECT_EQ(readBack(path("a.dat")), "");
    EXPECT_FALSE(readBack(path("missing.dat")));

    ASSERT_TRUE(EncryptFileUtils::writeDataToFile(path("a.dat"), SecureString(std::string("text")), kCategory));
    const std::string sealed = dir_.read("a.dat").value();
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        std::string altered = sealed;
        altered[i] = static_cast<char>(altered[i] ^ 0x80);
        dir_.write("a.dat", altered);
        EXPECT_FALSE(readBack(path("a.dat"))) << "byte " << i;
    }
    dir_.write("a.dat", sealed.substr(0, sealed.size() - 1));
    EXPECT_FALSE(readBack(path("a.dat")));
    EXPECT_FALSE(
        EncryptFileUtils::writeDataToFile(path("no-such-dir/a.dat"), SecureString(std::string("x")), kCategory));
}

}  // namespace
}  // namespace vyn::storage
