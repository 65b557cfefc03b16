#include "http/model/RequestWrapper.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "http/curl/CurlHttpUtils.h"
#include "platform/logger/Log.h"
#include "support/LogCapture.h"

namespace vyn::http {
namespace {

class RequestWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("wrapper-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

TEST_F(RequestWrapperTest, KeepsTheUrlItWasBuiltWith) {
    auto request = std::make_shared<Request>("https://h/first");
    RequestWrapper wrapper(request);
    request->getOptions()->url = "https://h/second";
    EXPECT_EQ(wrapper.url, "https://h/first");

    test::LogCapture capture;
    RequestWrapper empty(nullptr);
    EXPECT_EQ(empty.url, "");
    EXPECT_TRUE(capture.contains("Invalid request with empty request options!"));
}

TEST_F(RequestWrapperTest, OpenFileRefusesWhatIsNotAFile) {
    FILE* stream = nullptr;
    EXPECT_FALSE(RequestWrapper::openFile("", "wb", stream));
    EXPECT_FALSE(RequestWrapper::openFile((dir_ / "f").string(), "", stream));
    EXPECT_FALSE(RequestWrapper::openFile(dir_.string(), "rb", stream));
    EXPECT_FALSE(RequestWrapper::openFile((dir_ / "missing").string(), "rb", stream));
    EXPECT_EQ(stream, nullptr);

    ASSERT_TRUE(RequestWrapper::openFile((dir_ / "f").string(), "wb", stream));
    FILE* first = stream;
    EXPECT_TRUE(RequestWrapper::openFile((dir_ / "other").string(), "wb", stream));
    EXPECT_EQ(stream, first);
    std::fclose(stream);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "other"));
}

TEST_F(RequestWrapperTest, DestructionClosesOpenStreamsNamingTheFileAsAllowed) {
    auto request = std::make_shared<Request>("https://h/");
    const std::string path = (dir_ / "download").string();
    test::LogCapture capture;
    { RequestWrapper untouched(request, 0, HTTPFileOperation::DOWNLOAD, path); }
    EXPECT_TRUE(capture.lines().empty());
    {
        RequestWrapper wrapper(request, 0, HTTPFileOperation::DOWNLOAD, path);
        ASSERT_TRUE(RequestWrapper::openFile(path, "wb", wrapper.downloadStream));
    }
    // A path names the user's folders: it goes through the personal-data filter like every other.
    EXPECT_TRUE(capture.contains("Closing the file " + log::pii(path) + "...")) << capture.text();
    EXPECT_FALSE(capture.contains(path)) << capture.text();

    request->getOptions()->redactionFlags = HttpRequestOptions::REDACT_FILE_PATH;
    RequestWrapper hidden(request, 0, HTTPFileOperation::UPLOAD, "");
    EXPECT_EQ(CurlHttpUtils::loggableFilePath(hidden), "[...]");
}

}  // namespace
}  // namespace vyn::http
