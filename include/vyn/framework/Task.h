#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vyn/framework/Export.h"

namespace vyn {

/// A piece of work for a vyn::ThreadPool. The pool names its worker thread after the task while the task runs.
class VYN_EXPORT Task {
public:
    Task();
    /// The work. Runs on a pool thread with no pool lock held, so it may queue further tasks, or destroy its pool.
    virtual void execute() = 0;
    virtual ~Task();
    /// By default the task's qualified class name, such as "vyn::http::BasicHttpClientImpl::AsyncTask".
    virtual std::string getName() const;

protected:
    /// Removed from the start of the type's name when it begins with it.
    std::string typeNamePrefix;
};

/// A task that runs `work` and carries `name`.
VYN_EXPORT std::shared_ptr<Task> makeTask(std::string name, std::function<void()> work);

}  // namespace vyn
