#include "support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vyn::test {

TempDir::TempDir(const std::string& prefix) : TempDir(prefix, std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::string& prefix, const std::filesystem::path& parent) {
    std::string pattern = (parent / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
    auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

std::optional<std::string> TempDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

namespace {

// Where a new home goes: inside the home of the isolated program that started this one, when there is one.
std::filesystem::path homeParent() {
    const char* enclosing = ::getenv(IsolatedEnvironment::kVariable);
    std::error_code ignored;
    if (enclosing != nullptr && std::filesystem::is_directory(enclosing, ignored)) {
        return enclosing;
    }
    return std::filesystem::temp_directory_path();
}

}  // namespace

IsolatedEnvironment::IsolatedEnvironment() : home_("vyn-home", homeParent()) {
    set("HOME", home_.path().string());
    set(kVariable, home_.path().string());
    for (const char* base : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const auto dir = home_.path() / base;
        std::filesystem::create_directories(dir);
        set(base, dir.string());
    }
    for (const char* name : kProxyVariables) {
        set(name, std::nullopt);
    }
}

IsolatedEnvironment::~IsolatedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

void IsolatedEnvironment::set(const char* name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
        const char* old = ::getenv(name);
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

}  // namespace vyn::test
