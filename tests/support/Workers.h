#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace vyn::test {

/// Threads that a test runs until it tells them to stop. However the test leaves their scope (a failed assertion,
/// an exception from a fixture), they are told to stop and joined there, so that no joinable thread is destroyed,
/// which would end the whole test program.
class Workers {
public:
    Workers() = default;
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() { stopAndJoin(); }

    /// Runs `work` on a thread of its own; `work` is to return soon after stopping() turns true.
    void start(std::function<void()> work) { threads_.emplace_back(std::move(work)); }

    bool stopping() const { return stop_; }

    /// Tells every worker to stop and waits for each.
    void stopAndJoin() {
        stop_ = true;
        for (auto& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        threads_.clear();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace vyn::test
