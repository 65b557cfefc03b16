#include "platform/curl/CurlOptionJournal.h"

#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "framework/util/CHandle.h"
#include "platform/curl/CurlOption.h"

namespace vyn::platform {
namespace {

using CurlPtr = CHandle<CURL, curl_easy_cleanup>;

/// Whether the handle still holds the mark set on it past its journal: a reset clears it.
bool keptMark(CURL* handle, void* mark) {
    void* held = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIVATE, &held);
    return held == mark;
}

TEST(CurlOptionJournalTest, AConfigurationCarriedToAnotherThreadReachesTheJournalUntilItIsSealed) {
    struct Case {
        const char* what;
        bool setAfterSealing;
        bool reset;
    };
    const Case cases[] = {
        {"set on the thread it was carried to, then sealed", false, false},
        {"sealed, then set on the thread it was carried to", true, true},
    };
    for (const auto& c : cases) {
        const CurlPtr handle(curl_easy_init());
        ASSERT_TRUE(handle) << c.what;
        int mark = 0;
        curl_easy_setopt(handle.get(), CURLOPT_PRIVATE, &mark);
        const auto journal = std::make_shared<CurlOptionJournal>();
        CurlOptionJournal::open(journal, handle.get());
        EXPECT_EQ(setCurlOption(handle.get(), CURLOPT_URL, "http://example.test/"), CURLE_OK) << c.what;
        journal->release();
        std::thread([&] {
            CurlOptionJournal::resume(journal);
            EXPECT_EQ(CurlOptionJournal::openOn(handle.get()), journal.get()) << c.what;
            if (!c.setAfterSealing) {
                setCurlOption(handle.get(), CURLOPT_FRESH_CONNECT, 1L);
            }
            journal->seal();
            if (c.setAfterSealing) {
                setCurlOption(handle.get(), CURLOPT_FRESH_CONNECT, 1L);
            }
        }).join();
        EXPECT_EQ(journal->giveBack(), c.reset) << c.what;
        EXPECT_EQ(keptMark(handle.get(), &mark), !c.reset) << c.what;
        EXPECT_TRUE(journal->holdsRecordedOptions()) << c.what;
    }
}

// The thread that configured a handle remembers its journal past the configuration; once that journal is gone, an
// option set on the handle, or on another at its address, goes to the handle and reads nothing of the journal.
TEST(CurlOptionJournalTest, AnOptionSetAfterItsJournalWentAwayGoesToTheHandle) {
    const CurlPtr handle(curl_easy_init());
    ASSERT_TRUE(handle);
    auto journal = std::make_shared<CurlOptionJournal>();
    CurlOptionJournal::open(journal, handle.get());
    EXPECT_EQ(setCurlOption(handle.get(), CURLOPT_URL, "http://example.test/"), CURLE_OK);
    journal->release();
    journal.reset();
    EXPECT_EQ(CurlOptionJournal::openOn(handle.get()), nullptr);
    int mark = 0;
    EXPECT_EQ(setCurlOption(handle.get(), CURLOPT_PRIVATE, &mark), CURLE_OK);
    EXPECT_TRUE(keptMark(handle.get(), &mark));
}

}  // namespace
}  // namespace vyn::platform
