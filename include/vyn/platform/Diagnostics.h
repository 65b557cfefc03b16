#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vyn/framework/Export.h"

/// The client's diagnostics library: a bounded record of what the library saw (certificate verifications, edge
/// visibility, edge configuration requests, SRV queries), for the host to read. Safe on any thread; nothing blocks
/// beyond a short lock.
namespace VYNDiagnostics {

/// 0 for a record of something that went well, 1 for one that did not.
enum RecordType : int {
    RECORD_INFO = 0,
    RECORD_FAILURE = 1,
};

/// 0 edge configuration and visibility, 6 certificate verification, 10 SRV queries.
enum SectionID : int {
    SECTION_EDGE = 0,
    SECTION_CERTIFICATES = 6,
    SECTION_DNS = 10,
};

struct DiagnosticsRecord {
    RecordType type;
    SectionID section;
    std::string label;
    std::string value;
    unsigned int number;
    std::string first;
    std::string second;
};

class VYN_EXPORT DiagnosticsWrapper {
public:
    /// Appends a record; once the capacity is reached the oldest record makes room.
    static void AddRecord(RecordType type, SectionID section, const std::string& label, const std::string& value,
                          unsigned int number, const std::string& first, const std::string& second);

    /// The records kept, oldest first.
    static std::vector<DiagnosticsRecord> GetRecords();
    static void Clear();

    /// How many records are kept (default 1000); a smaller capacity drops the oldest at once.
    static void SetCapacity(std::size_t capacity);
};

}  // namespace VYNDiagnostics
