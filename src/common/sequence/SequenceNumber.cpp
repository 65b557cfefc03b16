#include "common/sequence/SequenceNumber.h"

#include "platform/logger/Log.h"
#include "vyn/framework/Mutex.h"

namespace vyn::common {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.common");

struct Counter {
    Mutex mutex;
    std::uint32_t value VYN_GUARDED_BY(mutex) = 0;
};

Counter& counter() {
    static auto* instance = new Counter;
    return *instance;
}

}  // namespace

std::uint32_t SequenceNumber::getSequenceNumber() {
    auto& shared = counter();
    ScopedLock lock(shared.mutex);
    if (shared.value < kMaximum) {
        return ++shared.value;
    }
    VYN_LOG_WARNING(kLogger) << "The counter has reached it's maximum limit. Returning maximum value.";
    return kMaximum;
}

namespace testing {
void setSequenceCounter(std::uint32_t value) {
    auto& shared = counter();
    ScopedLock lock(shared.mutex);
    shared.value = value;
}
}  // namespace testing

}  // namespace vyn::common
