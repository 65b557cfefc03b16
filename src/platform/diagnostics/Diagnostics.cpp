#include "vyn/platform/Diagnostics.h"

#include <deque>

#include "vyn/framework/Mutex.h"

namespace VYNDiagnostics {
namespace {

struct Store {
    vyn::Mutex mutex;
    std::deque<DiagnosticsRecord> records VYN_GUARDED_BY(mutex);
    std::size_t capacity VYN_GUARDED_BY(mutex) = 1000;

    void trimLocked() VYN_REQUIRES(mutex) {
        while (records.size() > capacity) {
            records.pop_front();
        }
    }
};

Store& store() {
    static auto* instance = new Store;
    return *instance;
}

}  // namespace

void DiagnosticsWrapper::AddRecord(RecordType type, SectionID section, const std::string& label,
                                   const std::string& value, unsigned int number, const std::string& first,
                                   const std::string& second) {
    DiagnosticsRecord record{type, section, label, value, number, first, second};
    auto& s = store();
    vyn::ScopedLock lock(s.mutex);
    if (s.capacity == 0) {
        return;
    }
    s.records.push_back(std::move(record));
    s.trimLocked();
}

std::vector<DiagnosticsRecord> DiagnosticsWrapper::GetRecords() {
    auto& s = store();
    vyn::ScopedLock lock(s.mutex);
    return {s.records.begin(), s.records.end()};
}

void DiagnosticsWrapper::Clear() {
    auto& s = store();
    vyn::ScopedLock lock(s.mutex);
    s.records.clear();
}

void DiagnosticsWrapper::SetCapacity(std::size_t capacity) {
    auto& s = store();
    vyn::ScopedLock lock(s.mutex);
    s.capacity = capacity;
    s.trimLocked();
}

}  // namespace VYNDiagnostics
