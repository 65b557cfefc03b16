/*
 * Passes calls on to a wrapped task and signals its event when that task ends or is dropped.
 */
#include "framework/threading/BlockingTask.h"

namespace vyn {

BlockingTask::BlockingTask(std::shared_ptr<Task> inner)
    : done_(std::make_shared<Event>(true)), inner_(std::move(inner)) {}

BlockingTask::~BlockingTask() {
    // Let go first, before the waiting caller can resume.
    inner_.reset();
    done_->set();
}

void BlockingTask::execute() {
    struct SetWhenDone {
        Event& done;
        ~SetWhenDone() { done.set(); }
    } setWhenDone{*done_};
    inner_->execute();
}

std::string BlockingTask::getName() const {
    return "BT-" + inner_->getName();
}

}  // namespace vyn
