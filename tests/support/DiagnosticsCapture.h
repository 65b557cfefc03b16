#pragma once

#include <vector>

#include "vyn/platform/Diagnostics.h"

namespace vyn::test {

/// Starts a test with no diagnostics records and hands back those added since.
class DiagnosticsCapture {
public:
    DiagnosticsCapture() { VYNDiagnostics::DiagnosticsWrapper::Clear(); }
    ~DiagnosticsCapture() { VYNDiagnostics::DiagnosticsWrapper::Clear(); }
    DiagnosticsCapture(const DiagnosticsCapture&) = delete;
    DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

    std::vector<VYNDiagnostics::DiagnosticsRecord> records() const {
        return VYNDiagnostics::DiagnosticsWrapper::GetRecords();
    }
};

}  // namespace vyn::test
