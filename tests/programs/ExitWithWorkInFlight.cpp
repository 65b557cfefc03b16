// A host that returns from main with a busy pool, an armed timer and a static destructor that uses a secure string.
// It must exit at once, with status 0.

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "vyn/framework/Event.h"
#include "vyn/framework/SecureString.h"
#include "vyn/framework/ThreadPool.h"
#include "vyn/framework/Timer.h"

namespace {

bool roundTrips(const std::string& text) {
    vyn::SecureString value(text);
    vyn::SecureBuffer buffer;
    value.decryptInto(buffer);
    return buffer.c_str() == text;
}

// Destroyed after main returns, while the pool's tasks and the timer still run.
struct UsesSecretAtExit {
    ~UsesSecretAtExit() {
        if (!roundTrips("secret used by a static destructor")) {
            std::_Exit(3);
        }
    }
} usesSecretAtExit;

class Ticking : public vyn::Timer {
public:
    void onTimer() override {
        if (!roundTrips("ticking")) {
            std::_Exit(4);
        }
        ticked.set();
    }
    vyn::Event ticked{false};
};

}  // namespace

int main() {
    // Destroyed at exit while its tasks still run.
    static vyn::ThreadPool pool(2, 4, "BusyAtExit", 60);
    auto started = std::make_shared<vyn::Event>(false);
    for (int i = 0; i < 4; ++i) {
        pool.enqueue(vyn::makeTask("Spinner",
                                   [started] {
                                       started->set();
                                       for (;;) {
                                           if (!roundTrips("busy")) {
                                               std::_Exit(5);
                                           }
                                       }
                                   }),
                     false, false);
    }
    // Armed and never killed, so never destroyed.
    auto* timer = new Ticking;
    if (timer->setPeriodicTimer(1) != 0) {
        return 6;
    }
    if (!started->waitFor(20000) || !timer->ticked.waitFor(20000)) {
        return 7;
    }
    return 0;
}
