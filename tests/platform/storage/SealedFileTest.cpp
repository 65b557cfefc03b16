#include "platform/storage/SealedFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace vyn::storage::sealed {
namespace {

namespace fs = std::filesystem;

class SealedFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
    std::string keyDir() const { return dir_.path().string(); }

    bool put(const std::string& name, const std::string& text, int category = 2) const {
        return write(keyDir(), path(name), category, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    std::optional<std::string> get(const std::string& name, int category = 2) const {
        std::string text;
        if (!read(keyDir(), path(name), category, [&](const unsigned char* bytes, std::size_t length) {
                text.assign(reinterpret_cast<const char*>(bytes), length);
            })) {
            return std::nullopt;
        }
        return text;
    }
    std::string raw(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void overwrite(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    static unsigned mode(const std::string& file) {
        struct stat status {};
        ::stat(file.c_str(), &status);
        return status.st_mode & 0777;
    }

    vyn::test::TempDir dir_;
};

TEST_F(SealedFileTest, WhatIsWrittenReadsBackPrivatelyAndWithoutPlainText) {
    const std::string text = "<getEdgeConfigResponse>edge1.corp.localhost</getEdgeConfigResponse>";
    ASSERT_TRUE(put("edge-config.dat", text));
    EXPECT_EQ(get("edge-config.dat"), text);
    EXPECT_EQ(raw("edge-config.dat").find("edge1"), std::string::npos);
    EXPECT_EQ(mode(path("edge-config.dat")), 0600u);
    EXPECT_EQ(mode(path(kKeyFileName)), 0600u);

    EXPECT_FALSE(put("edge-config.dat", std::string(std::size_t{16} * 1024 * 1024, 'x'))) << "more than a reader takes";
    EXPECT_EQ(get("edge-config.dat"), text);

    ASSERT_TRUE(put("edge-config.dat", ""));
    EXPECT_EQ(get("edge-config.dat"), "") << "empty text is stored, not a failure";

    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        EXPECT_EQ(entry.path().filename().string().front() == '.', false) << "left behind: " << entry.path();
    }
}

TEST_F(SealedFileTest, AMissingCutAlteredOrMovedFileDoesNotOpen) {
    EXPECT_FALSE(get("absent.dat"));

    ASSERT_TRUE(put("a.dat", "some text to protect"));
    const std::string sealed = raw("a.dat");
    for (std::size_t position : {std::size_t{0}, std::size_t{7}, sealed.size() / 2, sealed.size() - 1}) {
        std::string altered = sealed;
        altered[position] = static_cast<char>(altered[position] ^ 0x01);
        overwrite("a.dat", altered);
        EXPECT_FALSE(get("a.dat")) << "byte " << position;
    }
    for (std::size_t length : {std::size_t{0}, std::size_t{10}, sealed.size() - 1}) {
        overwrite("a.dat", sealed.substr(0, length));
        EXPECT_FALSE(get("a.dat")) << "cut to " << length;
    }
    overwrite("a.dat", sealed);
    EXPECT_TRUE(get("a.dat"));
    EXPECT_FALSE(get("a.dat", 3)) << "another category";
    fs::copy_file(path("a.dat"), path("b.dat"));
    EXPECT_FALSE(get("b.dat")) << "another name";
}

TEST_F(SealedFileTest, AKeyThatIsNoLongerPrivateIsReplacedAndItsFilesAreLost) {
    ASSERT_TRUE(put("a.dat", "text"));
    ::chmod(path(kKeyFileName).c_str(), 0644);
    EXPECT_FALSE(get("a.dat"));
    EXPECT_EQ(mode(path(kKeyFileName)), 0600u);
    ASSERT_TRUE(put("a.dat", "new text"));
    EXPECT_EQ(get("a.dat"), "new text");

    fs::remove(path(kKeyFileName));
    EXPECT_FALSE(get("a.dat")) << "sealed under a key that is gone";
}

TEST_F(SealedFileTest, ProcessesThatStartTogetherAgreeOnOneKey) {
    // Each child makes the key if it finds none, seals its own file, and the parent reads them all.
    constexpr int kChildren = 6;
    pid_t children[kChildren];
    for (int i = 0; i < kChildren; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            const std::string text = "child " + std::to_string(i);
            ::_exit(put("child" + std::to_string(i), text) ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int i = 0; i < kChildren; ++i) {
        EXPECT_EQ(get("child" + std::to_string(i)), "child " + std::to_string(i));
    }
}

}  // namespace
}  // namespace vyn::storage::sealed
