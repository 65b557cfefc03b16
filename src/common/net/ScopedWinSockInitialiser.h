#pragma once

/// Keeps the socket layer started for as long as it lives. The IP utilities hold one on the stack while they
/// classify an address. Nested objects each start and clean up once, so any number may live on one thread.
namespace vyn::ip {

class ScopedWinSockInitialiser {
public:
    ScopedWinSockInitialiser();
    virtual ~ScopedWinSockInitialiser();
    ScopedWinSockInitialiser(const ScopedWinSockInitialiser&) = delete;
    ScopedWinSockInitialiser& operator=(const ScopedWinSockInitialiser&) = delete;

    /// Whether the start-up succeeded, and so the destructor cleans up.
    bool isInitialised() const { return initialised; }

private:
    bool initialised = false;
};

}  // namespace vyn::ip
