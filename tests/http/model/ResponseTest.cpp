#include "vyn/http/Response.h"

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

}  // namespace
}  // namespace vyn::http
