#pragma once

#include <memory>

#include "vyn/framework/Event.h"
#include "vyn/framework/Task.h"

namespace vyn {

/// Wraps a task for a blocking enqueue. `done` is set when the inner task has run, also when it threw, and when the
/// wrapper is dropped unrun, so that the caller waiting on it always returns.
class BlockingTask final : public Task {
public:
    explicit BlockingTask(std::shared_ptr<Task> inner);
    ~BlockingTask() override;

    void execute() override;
    std::string getName() const override;

    /// Shared, so that the caller may wait on it without owning the wrapper.
    const std::shared_ptr<Event>& done() const { return done_; }

private:
    const std::shared_ptr<Event> done_;
    std::shared_ptr<Task> inner_;
};

}  // namespace vyn
