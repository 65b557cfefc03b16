#include "vyn/edge/Timestamp.h"

#include <chrono>
#include <ctime>
#include <string>

#include "edge/model/TimestampText.h"
#include "vyn/framework/Clock.h"

namespace vyn::edge {

namespace {

long long localMicrosecondsNow() {
    using namespace std::chrono;
    const auto now = Clock::wallNow();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const long long utc = duration_cast<microseconds>(now.time_since_epoch()).count();
    return utc + static_cast<long long>(local.tm_gmtoff) * 1000000LL;
}

}  // namespace

std::string timestampText(long long microseconds) {
    std::string digits = std::to_string(microseconds);
    if (digits.size() <= 6) {
        return digits;
    }
    const std::size_t point = digits.size() - 6;
    return digits.substr(0, point) + "." + digits.substr(point);
}

Timestamp::Timestamp() : microseconds_(localMicrosecondsNow()) {}

Timestamp Timestamp::never() {
    return Timestamp(0);
}

std::ostream& operator<<(std::ostream& os, const Timestamp& timestamp) {
    return os << timestampText(timestamp.valueInMicroseconds());
}

}  // namespace vyn::edge
