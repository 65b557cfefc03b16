/*
 * Captures the log to check the version banner: its exact frame, the form of each field, and that
 * printVersionOnce logs a single time even when threads race. Values such as branch and commit
 * change with the build, so patterns check them instead of fixed text.
 */
#include "version/banner/Version.h"

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace vyn::version {
namespace {

// getline drops the line feeds, and one at the very end adds no empty line, so the caller has to
// check the end of the text separately.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(Version, BannerIsOneFramedInformationLine) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    Version::printVersion(false);
    EXPECT_TRUE(capture.lines().empty());

    Version::printVersion(true);
    const auto logged = capture.lines();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].logger, "vyn.netutils.version");
    EXPECT_EQ(logged[0].level, VYN_LOG_LEVEL_INFO);
    EXPECT_EQ(logged[0].function, "vyn::version::Version::printVersion");

    const std::string frame = "*" + std::string(38, '-') + "*";
    const auto& text = logged[0].message;
    EXPECT_EQ(text.back(), '*') << "no line feed after the closing frame";
    const auto lines = splitLines(text);
    // One empty line, the frame, the title, six fields and the closing frame make ten. Stopping
    // here on any other count keeps the indexing below in range.
    ASSERT_EQ(lines.size(), 10u) << text;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], frame);
    EXPECT_EQ(lines[2], "|\t\tVYN NetUtils");
    const std::pair<const char*, const char*> fields[] = {
        {"Branch:", ".+"},
        {"Commit:", "[0-9a-f]{10}"},
        {"Major Version:", "[0-9]+\\.[0-9]+\\.[0-9]+"},
        {"Minor Version:", "[0-9]+"},
        {"Build Version:", "[0-9]+"},
        {"Build Time:", "[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}:[0-9]{2}:[0-9]{2}"},
    };
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        std::string label = fields[i].first;
        // Labels are padded to 20 characters, so "Branch:" with its 7 gets 13 spaces before the
        // value.
        label.resize(20, ' ');
        EXPECT_TRUE(std::regex_match(lines[3 + i], std::regex("\\|\t" + label + fields[i].second))) << lines[3 + i];
    }
    EXPECT_EQ(lines[9], frame);
}

TEST(Version, OnlyTheFirstOfManyConcurrentCallsLogs) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([] { Version::printVersionOnce(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // A late call, made after all threads have finished, must stay silent too.
    Version::printVersionOnce();
    EXPECT_EQ(capture.lines().size(), 1u) << capture.text();
}

}  // namespace
}  // namespace vyn::version
