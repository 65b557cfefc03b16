// What every fuzzing program does once before its first input.
#include "vyn/platform/Logger.h"

/// Every log line of the parsers is built, personal data masked, down to the finest level, and none is written: a
/// fault in what a log statement reads of hostile input is found too, and a run is not slowed by the writing.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    auto& logs = VYN::vynlogger::LogController::GetInstance();
    logs.setLevel(VYN_LOG_LEVEL_TRACE);
    logs.setSink([](const VYN::vynlogger::LogRecord&) {});
    return 0;
}
