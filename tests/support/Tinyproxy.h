#pragma once

#include <memory>
#include <optional>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace vyn::test {

struct TinyproxyOptions {
    /// Demands these Basic credentials ("BasicAuth") when set.
    std::optional<std::string> user{};
    std::optional<std::string> password{};
};

/// A real tinyproxy on a free loopback port, run in the foreground from a generated configuration, for as long as the
/// scope lasts. It serves plain requests and CONNECT tunnels to any port, and accepts clients from 127.0.0.1 only.
class Tinyproxy {
public:
    using Options = TinyproxyOptions;

    /// Starts the proxy and waits until it accepts connections; throws std::runtime_error when it cannot.
    explicit Tinyproxy(const Options& options = {});

    int port() const { return port_; }
    /// "http://127.0.0.1:port"
    std::string url() const;
    /// What tinyproxy logged so far, for assertion messages.
    std::string log() const;

    static constexpr const char* kProgram = "/usr/bin/tinyproxy";

private:
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace vyn::test
