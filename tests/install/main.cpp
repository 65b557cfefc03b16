// A host outside the project, built against the installed library alone.
#include <cstdio>

#include <vyn/platform/Logger.h>

int main() {
    auto& controller = VYN::vynlogger::LogController::GetInstance();
    controller.setLevel(VYN_LOG_LEVEL_INFO);
    VYNLog(VYNLogger_getLogger("outside"), VYN_LOG_LEVEL_INFO, __FILE__, __LINE__, "main", std::string("linked"));
    std::puts("outside host ran");
    return 0;
}
