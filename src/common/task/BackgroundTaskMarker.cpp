#include "common/task/BackgroundTaskMarker.h"

#include "platform/logger/Log.h"

namespace vyn::netutils {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

}  // namespace

void BackgroundTaskMarker::markProgress() {
    VYN_LOG_INFO(kLogger) << "Progressing through background task " << taskName << ", id " << id << ".";
}

}  // namespace vyn::netutils
