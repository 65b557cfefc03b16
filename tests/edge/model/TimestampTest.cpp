#include "vyn/edge/Timestamp.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "edge/model/TimestampText.h"

namespace vyn::edge {
namespace {

TEST(TimestampTest, PrintsSecondsWithSixDecimalsOnceLongEnough) {
    struct Case {
        long long value;
        const char* text;
    };
    for (const Case& c : {Case{0, "0"}, Case{123456, "123456"}, Case{1000000, "1.000000"},
                          Case{1234567890123, "1234567.890123"}, Case{-123456, "-.123456"}, Case{-12345, "-12345"}}) {
        EXPECT_EQ(timestampText(c.value), c.text);
    }
    std::ostringstream out;
    out << Timestamp::never();
    EXPECT_EQ(out.str(), "0");
    EXPECT_EQ(Timestamp::never().valueInMicroseconds(), 0);
}

/// Sets TZ for the scope of a test.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

TEST(TimestampTest, CarriesTheLocalOffsetInForce) {
    long long utc = 0;
    long long east = 0;
    {
        ScopedTimeZone zone("UTC0");
        utc = Timestamp().valueInMicroseconds();
    }
    {
        ScopedTimeZone zone("XYZ-5");  // five hours east of Greenwich
        east = Timestamp().valueInMicroseconds();
    }
    const long long difference = east - utc - 5LL * 3600 * 1000000;
    EXPECT_GE(difference, 0);
    EXPECT_LT(difference, 60LL * 1000000) << "two readings taken in succession";
    EXPECT_NEAR(static_cast<double>(utc) / 1e6, static_cast<double>(std::time(nullptr)), 60.0);
}

}  // namespace
}  // namespace vyn::edge
