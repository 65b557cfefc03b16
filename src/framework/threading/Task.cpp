/*
 * Gives tasks their names and turns a plain function into a task. A task that does not override
 * getName() is named after its dynamic type, demangled and cached per thread.
 */
#include "vyn/framework/Task.h"

#include <cstdlib>
#include <typeinfo>

#include <cxxabi.h>

namespace vyn {

namespace {

std::string demangled(const char* mangled) {
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || !name) {
        return mangled;
    }
    std::string result(name);
    // __cxa_demangle allocates its result with malloc.
    std::free(name);
    return result;
}

class NamedTask final : public Task {
public:
    NamedTask(std::string name, std::function<void()> work) : name_(std::move(name)), work_(std::move(work)) {}
    void execute() override { work_(); }
    std::string getName() const override { return name_; }

private:
    const std::string name_;
    const std::function<void()> work_;
};

}  // namespace

Task::Task() : typeNamePrefix("class ") {}

Task::~Task() = default;

std::string Task::getName() const {
    // A pool's worker asks for the name of every task it runs, mostly of the same few types.
    thread_local const char* lastMangled = nullptr;
    thread_local std::string lastDemangled;
    const char* mangled = typeid(*this).name();
    if (mangled != lastMangled) {
        // The text is replaced before the pointer, so that if demangling throws, the cached pair
        // still matches.
        lastDemangled = demangled(mangled);
        lastMangled = mangled;
    }
    // Turns "class Foo" into "Foo"; a name without the prefix is returned whole.
    if (!typeNamePrefix.empty() && lastDemangled.starts_with(typeNamePrefix)) {
        return lastDemangled.substr(typeNamePrefix.size());
    }
    return lastDemangled;
}

std::shared_ptr<Task> makeTask(std::string name, std::function<void()> work) {
    return std::make_shared<NamedTask>(std::move(name), std::move(work));
}

}  // namespace vyn
