#include "vyn/http/Response.h"

#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace vyn::http {
namespace {

TEST(Response, HeaderLookupIgnoresCaseAndTakesTheFirst) {
    Response response;
    EXPECT_EQ(response.getHeader("server"), "");
    response.headers->push_back({"Server", "first"});
    response.headers->push_back({"SERVER", "second"});
    EXPECT_EQ(response.getHeader("server"), "first");
    EXPECT_EQ(response.getHeader("Serve"), "");
}

TEST(Response, CopiesShareTheirLists) {
    Response original;
    original.code = 200;
    Response copy = original;
    copy.headers->push_back({"A", "1"});
    copy.locations->push_back("https://next/");
    copy.code = 404;
    EXPECT_EQ(original.getHeader("a"), "1");
    EXPECT_EQ(original.locations->size(), 1u);
    EXPECT_EQ(original.code, 200);
}

// Responses made and freed in turn on a thread that then exits, as a pool's worker may: each new one has empty lists
// of its own, and the lists of a freed one are gone even while a weak reference watches them.
TEST(Response, ANewResponseHasEmptyListsOfItsOwnAfterOthersWereFreed) {
    std::thread([] {
        Response kept;
        kept.headers->push_back({"Server", "kept"});
        for (int round = 0; round < 4; ++round) {
            std::weak_ptr<std::vector<std::pair<std::string, std::string>>> watched;
            {
                Response used;
                used.headers->push_back({"Server", "used"});
                used.locations->push_back("https://used/");
                watched = used.headers;
            }
            EXPECT_TRUE(watched.expired());
            Response fresh;
            EXPECT_TRUE(fresh.headers->empty());
            EXPECT_TRUE(fresh.locations->empty());
            fresh.headers->push_back({"Server", "fresh"});
            EXPECT_EQ(kept.getHeader("server"), "kept");
        }
    }).join();
}

}  // namespace
}  // namespace vyn::http
