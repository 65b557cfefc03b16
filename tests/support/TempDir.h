#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vyn::test {

/// A fresh directory under the system's temporary directory (or under `parent`), removed with everything in it when
/// the scope ends.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vyn-test");
    TempDir(const std::string& prefix, const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// Writes `content` to `name` inside the directory and answers the file's path.
    std::filesystem::path write(const std::string& name, const std::string& content) const;
    /// The content of `name` inside the directory, or nothing when it does not exist.
    std::optional<std::string> read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

/// A configuration directory for the library's files: an empty temporary directory of the test's own.
using TempConfigDir = TempDir;

/// Points HOME and the XDG base directories at an empty temporary directory and removes every proxy variable for
/// the scope, then puts them back. The environment is process-wide and not thread-safe: build it before any thread
/// that reads the environment starts, as the test program's main does for the whole run.
///
/// A test program that runs itself again (a death test, a test moved into a network namespace) may end there without
/// reaching any destructor. So a program started inside an isolated environment, which kVariable names, makes its
/// home inside the one it was started in, and whatever it leaves goes when its parent's home goes.
class IsolatedEnvironment {
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    IsolatedEnvironment(const IsolatedEnvironment&) = delete;
    IsolatedEnvironment& operator=(const IsolatedEnvironment&) = delete;

    const std::filesystem::path& home() const { return home_.path(); }

    /// The home of the innermost isolated environment, for the programs that it starts.
    static constexpr const char* kVariable = "VYN_TEST_HOME";

    /// The variables that name a proxy; curl and most programs read them.
    static constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                                      "ftp_proxy",  "FTP_PROXY",  "all_proxy",   "ALL_PROXY",
                                                      "no_proxy",   "NO_PROXY"};

private:
    void set(const char* name, const std::optional<std::string>& value);

    TempDir home_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace vyn::test
