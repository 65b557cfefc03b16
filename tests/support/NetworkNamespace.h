#pragma once

#include <string>

namespace vyn::test {

/// Runs a test in a network namespace of its own, for tests that change links and addresses. The first statement
/// of such a test is VYN_IN_NETWORK_NAMESPACE(). The test program then runs again, with only that test selected,
/// inside a new user, network and mount namespace ("unshare -Urnm") in which loopback is up and the test is root, so
/// that it may add links and addresses, bind low ports and mount over system files without being root on the machine;
/// the child's result is the test's result.
/// Where namespaces cannot be made the test is skipped with the reason, unless VYN_REQUIRE_NAMESPACES=1 (as in CI)
/// makes that a failure.
class NetworkNamespace {
public:
    /// True in the program that runs inside the namespace.
    static bool inside();
    /// Why namespaces cannot be made on this machine; empty when they can.
    static std::string unavailableReason();
    /// Runs "ip `arguments`" (split at spaces); on failure adds a test failure with ip's output and answers false.
    static bool ip(const std::string& arguments);
    /// Runs the current test again inside a namespace and takes over its result; VYN_IN_NETWORK_NAMESPACE() calls it.
    static void runCurrentTestInside();
    /// Inside the namespace, shows `text` in place of the file at `path` (such as /etc/resolv.conf, which the C
    /// library's resolver reads) for the rest of the program; the machine's file is untouched. On failure adds a
    /// test failure and answers false.
    static bool replaceSystemFile(const std::string& path, const std::string& text);
};

/// A veth pair inside the namespace with both ends up, deleted at the end of the scope. Addresses on either end
/// exist in the namespace only; take them from the documentation ranges (192.0.2.0/24, 2001:db8::/32).
class VethPair {
public:
    explicit VethPair(std::string name = "vyn0", std::string peer = "vyn1");
    ~VethPair();
    VethPair(const VethPair&) = delete;
    VethPair& operator=(const VethPair&) = delete;

    const std::string& name() const { return name_; }
    const std::string& peer() const { return peer_; }
    /// Adds or removes an address such as "192.0.2.1/24" or "2001:db8::1/64" on the first end.
    bool addAddress(const std::string& cidr) const;
    bool removeAddress(const std::string& cidr) const;
    bool setUp(bool up) const;

private:
    std::string name_;
    std::string peer_;
};

}  // namespace vyn::test

#define VYN_IN_NETWORK_NAMESPACE()                             \
    if (!::vyn::test::NetworkNamespace::inside()) {            \
        ::vyn::test::NetworkNamespace::runCurrentTestInside(); \
        return;                                                \
    } else                                                     \
        static_cast<void>(0)
