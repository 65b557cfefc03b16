#include "http/client/MultiHttpClientHandles.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "platform/curl/CurlOption.h"

namespace vyn::http {
namespace {

/// Whether the handle's cookie engine holds a cookie.
bool holdsCookies(CURL* handle) {
    curl_slist* cookies = nullptr;
    curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &cookies);
    const bool any = cookies != nullptr;
    curl_slist_free_all(cookies);
    return any;
}

TEST(EasyHandlePoolTest, AHandleComesBackOnlyWhenReadyForAnotherRequestAndThenAsANewOneIs) {
    struct Case {
        const char* what;
        bool reset;
        bool keptOut;
        std::size_t limit;
        bool poolGoneFirst;
        bool comesBack;
    };
    const Case cases[] = {
        {"given back to libcurl's defaults", true, false, 1, false, true},
        {"still configured for its request", false, false, 1, false, false},
        {"kept out for the secrets it held", true, true, 1, false, false},
        {"beyond the pool's limit", true, false, 0, false, false},
        {"after the pool has gone", true, false, 1, true, false},
    };
    for (const auto& c : cases) {
        auto pool = std::make_shared<EasyHandlePool>();
        pool->keepAtMost(c.limit);
        auto connection = pool->take();
        CURL* const handle = connection->get();
        ASSERT_NE(handle, nullptr) << c.what;
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, "");
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, "Set-Cookie: session=secret; domain=example.test; path=/");
        ASSERT_TRUE(holdsCookies(handle)) << c.what;
        std::snprintf(connection->errorBuffer, sizeof connection->errorBuffer, "%s", "the last transfer's error");
        connection->holdsDefaults = false;
        if (c.reset) {
            curl_easy_reset(handle);
            connection->holdsDefaults = true;
        }
        if (c.keptOut) {
            EasyHandlePool::keepOut(connection);
        }
        if (c.poolGoneFirst) {
            pool.reset();
        }
        connection.reset();
        if (!pool) {
            continue;
        }
        EXPECT_EQ(pool->idleCount(), c.comesBack ? 1u : 0u) << c.what;
        if (c.comesBack) {
            const auto again = pool->take();
            EXPECT_EQ(again->get(), handle) << c.what;
            EXPECT_FALSE(holdsCookies(again->get())) << c.what;
            EXPECT_STREQ(again->errorBuffer, "") << c.what;
            EXPECT_EQ(pool->idleCount(), 0u) << c.what;
        }
    }
}

TEST(EasyHandlePoolTest, AHandleHoldingWhatItsJournalRecordedComesBackOnceTheJournalIsClosed) {
    struct Case {
        const char* what;
        bool givenBack;
        bool comesBack;
    };
    const Case cases[] = {
        {"sealed and given back", true, true},
        {"let go before it was given back", false, false},
    };
    for (const auto& c : cases) {
        auto pool = std::make_shared<EasyHandlePool>();
        pool->keepAtMost(1);
        auto connection = pool->take();
        CURL* const handle = connection->get();
        ASSERT_NE(handle, nullptr) << c.what;
        platform::CurlOptionJournal::open(
            std::shared_ptr<platform::CurlOptionJournal>(connection, &connection->journal), handle);
        connection->holdsDefaults = false;
        platform::setCurlOption(handle, CURLOPT_URL, "http://example.test/");
        connection->journal.seal();
        if (c.givenBack) {
            connection->holdsDefaults = connection->journal.giveBack();
            EXPECT_FALSE(connection->holdsDefaults) << c.what;
        }
        connection.reset();
        EXPECT_EQ(pool->idleCount(), c.comesBack ? 1u : 0u) << c.what;
    }
}

TEST(EasyHandlePoolTest, ALowerLimitCleansUpTheIdleHandlesBeyondIt) {
    auto pool = std::make_shared<EasyHandlePool>();
    pool->keepAtMost(4);
    std::vector<std::shared_ptr<EasyCURLConnection>> lent{pool->take(), pool->take(), pool->take()};
    lent.clear();
    EXPECT_EQ(pool->idleCount(), 3u);
    pool->keepAtMost(1);
    EXPECT_EQ(pool->idleCount(), 1u);
}

}  // namespace
}  // namespace vyn::http
