#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace vyn::test {

/// Sets and removes environment variables for a scope, then puts them back. The environment is process-wide: use it
/// only on the test's thread, with no other thread reading the environment.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

/// The helper program that evaluates proxy scripts, as the build made it.
inline std::string builtProxyScriptHelper() {
    return VYN_PROXY_SCRIPT_HELPER;
}

}  // namespace vyn::test
