#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/DiagnosticsCapture.h"

namespace VYNDiagnostics {
namespace {

TEST(Diagnostics, KeepsRecordsInOrderUpToItsCapacity) {
    vyn::test::DiagnosticsCapture capture;
    DiagnosticsWrapper::SetCapacity(3);
    for (int i = 0; i < 5; ++i) {
        DiagnosticsWrapper::AddRecord(RECORD_INFO, SECTION_DNS, "SRV", std::to_string(i), 0, "", "");
    }
    auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.front().value, "2");
    EXPECT_EQ(records.back().value, "4");
    DiagnosticsWrapper::SetCapacity(1000);
}

TEST(Diagnostics, ThreadsAddWithoutLosingRecords) {
    vyn::test::DiagnosticsCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) {
                DiagnosticsWrapper::AddRecord(RECORD_FAILURE, SECTION_CERTIFICATES, "host", "WRONG_USAGE", 0, "", "");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(capture.records().size(), 400u);
}

}  // namespace
}  // namespace VYNDiagnostics
