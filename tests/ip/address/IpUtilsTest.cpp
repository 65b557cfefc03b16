/*
 * Checks the helpers that join a host and a port, the structural host check, and the reading of
 * both endpoint addresses from a curl handle. Refused input gives an empty string together with
 * one warning, so the tests compare the result and the log side by side. The curl test needs a
 * real connection and makes one to a listener on loopback, which keeps it independent of any
 * outside network.
 */
#include "vyn/ip/IpUtils.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/LogCapture.h"
#include "vyn/ip/HostnameValidator.h"

namespace vyn::ip {
namespace {

// The messages that end in a colon and a space are followed by the refused value; the one about
// port 0 is complete as it stands.
constexpr char kNotAHost[] = "Unable to append a port to the provided address. It is not a valid hostname: ";
constexpr char kPortZero[] = "Unable to append the port to the provided hostname. The port must not be 0";
constexpr char kOutOfRange[] = "The provided port number is out of range: ";

// An IPv6 address gets brackets, because in "::1:443" the port could not be told from the address.
// Text that already has brackets, a port, a scheme or a path is refused, not repaired.
TEST(IpUtils, AppendsPortsToBareHostsAndAddresses) {
    const struct {
        const char* address;
        unsigned short port;
        const char* expected;
        // Null means that the call must log nothing.
        const char* warning;
    } cases[] = {
        {"h1.d1", 443, "h1.d1:443", nullptr},
        {"10.0.0.1", 8443, "10.0.0.1:8443", nullptr},
        {"::1", 443, "[::1]:443", nullptr},
        {"2001:db8::1", 65535, "[2001:db8::1]:65535", nullptr},
        {"h1.d1", 0, "", kPortZero},
        {"10.0.0.1:80", 80, "", kNotAHost},
        {"[::1]", 443, "", kNotAHost},
        {"https://h1.d1", 443, "", kNotAHost},
        {"h1.d1/x", 443, "", kNotAHost},
        {"", 443, "", kNotAHost},
        // A host from DNS or a configuration file must not move the authority of the URL built from it.
        {"user@h1.d1", 443, "", kNotAHost},
        {"h1.d1?x", 443, "", kNotAHost},
        {"h1.d1#x", 443, "", kNotAHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
        EXPECT_EQ(IpUtils::appendPortToAddress(c.address, c.port), c.expected);
        if (c.warning == nullptr) {
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        } else {
            // This compares pointers, not texts, which works because the rows hold the address of
            // the same kNotAHost array. A row with its own copy of the text would miss the branch
            // that adds the address.
            const std::string expected = c.warning == kNotAHost ? std::string(kNotAHost) + c.address : c.warning;
            ASSERT_EQ(capture.lines().size(), 1u) << capture.text();
            EXPECT_EQ(capture.lines()[0].message, expected);
            EXPECT_EQ(capture.lines()[0].logger, "vyn.netutils.ip");
        }
    }
}

// The unsigned int overload must check the range before it narrows the port: as an unsigned short,
// 65536 would become 0 and 70000 would become 4464, a port that looks valid.
TEST(IpUtils, WidePortsAreRangeCheckedFirst) {
    test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    EXPECT_EQ(IpUtils::appendPortToAddress("h1.d1", 65535u), "h1.d1:65535");
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(IpUtils::appendPortToAddress("h1.d1", 65536u), "");
    // The host is unacceptable too, but the range is reported because it is checked first.
    EXPECT_EQ(IpUtils::appendPortToAddress("[::1]", 70000u), "");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u) << capture.text();
    EXPECT_EQ(lines[0].message, std::string(kOutOfRange) + "65536");
    EXPECT_EQ(lines[1].message, std::string(kOutOfRange) + "70000");
}

// Colons are fine in a bare IPv6 address, but "h1.d1:443" counts as host plus port and is refused.
// Spaces and empty labels pass, so a true result does not mean that the name can be resolved.
TEST(HostnameValidator, AcceptsOnlyBareHosts) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"h1.d1", true},
        {"10.0.0.1", true},
        {"::1", true},
        {"2001:db8::1", true},
        {"a name with spaces", true},
        {"h1..d1", true},
        {"user@h1.d1", true},  // the check is structural; appending a port refuses it
        {"", false},
        {"h1.d1/", false},
        {"/h1", false},
        {"h1.d1/x/y", false},
        {"https://h1.d1", false},
        {"x://h1", false},
        {"h1.d1:443", false},
        {"10.0.0.1:80", false},
        {"[::1]", false},
        {"[::1]:443", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostnameValidator::isValidHostname(c.text), c.valid) << c.text;
    }
}

TEST(IpUtils, NullCurlHandleClearsBothAddressesSilently) {
    test::LogCapture capture;
    // The old content makes it visible that a failed call clears the outputs instead of leaving
    // them alone.
    std::string local = "stale";
    std::string remote = "stale";
    EXPECT_FALSE(IpUtils::getIpAddressesFromCurl(nullptr, local, remote));
    EXPECT_EQ(local, "");
    EXPECT_EQ(remote, "");
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

// A listening socket on loopback: the kernel completes the handshake without accept.
class LoopbackListener {
public:
    LoopbackListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed structure leaves the port at 0, so the kernel picks a free one and parallel
        // runs do not collide; getsockname then reads it back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The steps run in this order and stop at the first failure. The constructor still returns
        // normally then, so the destructor runs and closes a socket that was already opened.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback listener";
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would own the same descriptor, and it would be closed twice.
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }

private:
    // Stays negative when no socket could be made, which tells the destructor that there is
    // nothing to close.
    int fd_ = -1;
    int port_ = 0;
};

TEST(IpUtils, ReadsBothAddressesOfAFinishedConnection) {
    LoopbackListener listener;
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string local = "stale";
    std::string remote = "stale";
    // The handle is valid but has not connected yet, so there are no addresses to read and both
    // outputs are cleared.
    EXPECT_FALSE(IpUtils::getIpAddressesFromCurl(curl, local, remote));
    EXPECT_EQ(local, "");
    EXPECT_EQ(remote, "");

    const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Makes curl_easy_perform return once the connection is up. The listener never answers, so a
    // normal request would wait for a response that does not come.
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    // Bypasses proxies set in the environment; otherwise the remote address could be that of the
    // proxy.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    // The addresses belong to the handle's last connection, so they are read before the cleanup.
    EXPECT_TRUE(IpUtils::getIpAddressesFromCurl(curl, local, remote));
    EXPECT_EQ(local, "127.0.0.1");
    EXPECT_EQ(remote, "127.0.0.1");
    curl_easy_cleanup(curl);
}

}  // namespace
}  // namespace vyn::ip
