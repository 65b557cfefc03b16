/*
 * Checks how ProxyScript runs proxy auto-configuration scripts: the functions it offers them, the
 * limits it sets, what it logs on failure, and how it fetches a script and reads its answer.
 * Scripts run in a helper program, which the fixture has to name before the first evaluation. Most
 * tests go through run(), which evaluates a script text directly; the fetching tests serve the
 * script over HTTP and ask findProxyForUrl(). The memory tests start the helper themselves,
 * because they need its exit status and its peak memory. A failure of whatever kind shows to the
 * caller as an empty optional.
 */
#include "platform/proxy/ProxyScript.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/proxy/ScopedEnvironment.h"
#include "support/CertificateMaker.h"
#include "support/LogCapture.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"
#include "vyn/platform/PlatformSettings.h"

namespace vyn::platform::proxy {
namespace {

using namespace std::chrono_literals;

// Gives a different answer for hosts in .corp.example and for others, so that a test can see that
// the script really ran on the host it was given.
constexpr const char* kRoutingScript = R"JS(
function FindProxyForURL(url, host) {
    if (dnsDomainIs(host, ".corp.example")) return "PROXY proxy.corp.example:3128; DIRECT";
    return "DIRECT";
}
)JS";

// The helper path, the kept scripts and the trust file are static state, shared by the tests of
// this process. Each test therefore starts with no kept script and leaves the settings empty
// behind it.
class ProxyScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProxyScript::setHelperPath(test::builtProxyScriptHelper());
        ProxyScript::forgetScripts();
    }
    void TearDown() override {
        ProxyScript::setHelperPath("");
        ProxyScript::forgetScripts();
        PlatformSettings::setTrustFile("");
    }

    // URL and host are fixed, so the answer depends on the script and the limits alone. An empty
    // optional means that the script gave no usable answer.
    static std::optional<std::string> run(const std::string& script, const ScriptLimits& limits = {}) {
        return ProxyScript::evaluate(script, "http://www.example/path?q=1", "www.example", limits);
    }
};

TEST_F(ProxyScriptTest, HelperFunctionsAnswerAsScriptsExpect) {
    // Each line is a call and what it must give; the script answers the calls that gave something else.
    const auto answer = run(R"JS(
function FindProxyForURL(url, host) {
    var checks = [
        ['isPlainHostName("intranet")', true], ['isPlainHostName("a.b")', false],
        ['isPlainHostName("::1")', false],
        ['dnsDomainIs("www.corp.example", ".corp.example")', true], ['dnsDomainIs("www.example", ".corp.example")', false],
        ['localHostOrDomainIs("www", "www.corp.example")', true],
        ['localHostOrDomainIs("www.corp.example", "www.corp.example")', true],
        ['localHostOrDomainIs("www.other.example", "www.corp.example")', false],
        ['shExpMatch("a.corp.example", "*.corp.example")', true], ['shExpMatch("abc", "a?c")', true],
        ['shExpMatch("a+c", "a+c")', true], ['shExpMatch("abd", "a?c")', false],
        ['dnsDomainLevels("a.b.c")', 2], ['dnsDomainLevels("a")', 0],
        ['dnsResolve("127.0.0.1")', "127.0.0.1"], ['isResolvable("127.0.0.1")', true],
        ['isInNet("10.1.2.3", "10.0.0.0", "255.0.0.0")', true],
        ['isInNet("200.1.2.3", "200.1.0.0", "255.255.0.0")', true],
        ['isInNet("11.1.2.3", "10.0.0.0", "255.0.0.0")', false],
        ['isInNetEx("10.1.2.3", "10.0.0.0/8")', true], ['isInNetEx("10.1.2.3", "10.0.0.0/16")', false],
        ['isInNetEx("2001:db8::1", "2001:db8::/32")', true], ['isInNetEx("2001:db9::1", "2001:db8::/32")', false],
        ['isInNetEx("10.1.2.3", "10.1.2.3")', false], ['isInNetEx("10.1.2.3", "10.1.2.3/")', false],
        ['sortIpAddressList("10.0.0.2;::1;10.0.0.1")', "::1;10.0.0.1;10.0.0.2"],
        ['sortIpAddressList(" 10.0.0.2 ;; ::1 ;")', "::1;10.0.0.2"],
        ['sortIpAddressList("10.0.0.2;nonsense")', false], ['sortIpAddressList(" ; ")', false],
        ['/^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$/.test(myIpAddress())', true],
        ['weekdayRange("SUN", "SAT")', true], ['weekdayRange("MON", "SUN", "GMT")', true],
        ['weekdayRange("XYZ")', false],
        ['dateRange(1, 31)', true], ['dateRange("JAN", "DEC")', true], ['dateRange(1995)', false],
        ['dateRange(1990, 1995)', false], ['dateRange("DEC", "NOV")', true],
        ['timeRange(0, 23)', true], ['timeRange(0, 0, 23, 59)', true],
        ['timeRange(0, 0, 0, 23, 59, 59, "GMT")', true], ['timeRange(24)', false]
    ];
    var wrong = [];
    for (var i = 0; i < checks.length; i++) {
        var got = eval(checks[i][0]);
        if (got !== checks[i][1]) wrong.push(checks[i][0] + ' gave ' + got);
    }
    return wrong.length ? wrong.join('; ') : 'ALL GOOD';
}
)JS");
    EXPECT_EQ(answer, "ALL GOOD");
}

// A missing or non-text argument must raise a TypeError inside the script. A call that returns, or
// throws something else, is put on the list that becomes the answer.
TEST_F(ProxyScriptTest, HelperFunctionsThrowWithoutTheirTexts) {
    const auto answer = run(R"JS(
function FindProxyForURL(url, host) {
    var calls = [
        'isPlainHostName()', 'isPlainHostName(1)', 'dnsDomainIs("a.b")', 'dnsDomainIs("a.b", 1)',
        'localHostOrDomainIs(null, "a")', 'isResolvable()', 'isResolvableEx({})', 'dnsDomainLevels(5)',
        'shExpMatch("a")', 'shExpMatch(1, "*")', 'isInNet("10.0.0.1", "10.0.0.0")', 'dnsResolve()',
        'dnsResolveEx(1)', 'isInNetEx("10.0.0.1")', 'isInNetEx(1, "10.0.0.0/8")', 'sortIpAddressList()'
    ];
    var quiet = [];
    for (var i = 0; i < calls.length; i++) {
        try {
            eval(calls[i]);
            quiet.push(calls[i]);
        } catch (e) {
            if (!(e instanceof TypeError)) quiet.push(calls[i] + ' threw ' + e);
        }
    }
    return quiet.length ? quiet.join('; ') : 'ALL THREW';
}
)JS");
    EXPECT_EQ(answer, "ALL THREW");
}

TEST_F(ProxyScriptTest, PrefersTheExtendedEntryPoint) {
    // The script defines both functions with different answers. The host appended to the second
    // shows that the extended function gets the same arguments.
    EXPECT_EQ(run("function FindProxyForURL(u, h) { return 'DIRECT'; }\n"
                  "function FindProxyForURLEx(u, h) { return 'PROXY ex:1; ' + h; }"),
              "PROXY ex:1; www.example");
}

TEST_F(ProxyScriptTest, ScriptsThatMisbehaveGiveNoAnswer) {
    // Tight limits keep the endless and the greedy script short. The deadline has to cover loading
    // as well, since "endless at load" never gets as far as a function call.
    const ScriptLimits limits{.deadline = 1500ms, .memoryBytes = std::size_t{8} * 1024 * 1024};
    const std::vector<std::pair<const char*, std::string>> scripts = {
        {"endless", "function FindProxyForURL(u, h) { for (;;) {} }"},
        {"endless at load", "while (true) {}"},
        {"greedy", "function FindProxyForURL(u, h) { var a = []; for (;;) a.push(new Array(1000).join(h)); }"},
        {"malformed", "function FindProxyForURL(u, h) { return 'DIRECT'; "},
        {"throwing", "function FindProxyForURL(u, h) { throw new Error('no'); }"},
        {"without entry point", "var x = 1;"},
        {"answering a number", "function FindProxyForURL(u, h) { return 42; }"},
        {"answering too much", "function FindProxyForURL(u, h) { return new Array(200000).join('x'); }"},
    };
    for (const auto& [name, script] : scripts) {
        EXPECT_EQ(run(script, limits), std::nullopt) << name;
    }
    // Each evaluation stands on its own: neither the failures nor the limits used above may carry
    // over to the next script.
    EXPECT_EQ(run(kRoutingScript), "DIRECT") << "a script after them still runs";
}

TEST_F(ProxyScriptTest, EachFailureIsLoggedForWhatItIs) {
    // A row names a text the log must contain and one it must not. The second catches a failure
    // reported as a different one, such as an overlong answer logged as a script that did not
    // answer.
    const struct {
        const char* name;
        std::string script;
        std::string logged;
        std::string notLogged;
    } cases[] = {
        {"answering too much", "function FindProxyForURL(u, h) { return new Array(200000).join('x'); }",
         "The proxy script answered more than 65536 bytes", "did not answer"},
        {"answering beyond ASCII", "function FindProxyForURL(u, h) { return 'PROXY pr\\u00f6xy.example:3128'; }",
         "The proxy script answered something that is not ASCII text", "failed"},
        {"answering a line end", "function FindProxyForURL(u, h) { return 'PROXY a:1\\r\\nX: y'; }",
         "The proxy script answered something that is not ASCII text", "failed"},
        {"throwing", "function FindProxyForURL(u, h) { throw new Error('no route\\nfor this network'); }",
         "The proxy script failed, status 3: Error: no route?for this network", "did not answer"},
        {"failing to load", "function FindProxyForURL(u, h) { return 'DIRECT'; ",
         "The proxy script failed, status 3: SyntaxError: ", "did not answer"},
        {"answering a number", "function FindProxyForURL(u, h) { return 42; }",
         "The proxy script failed, status 3: TypeError: FindProxyForURL answered no text", "did not answer"},
        {"without entry point", "var x = 1;",
         "The proxy script failed, status 3: TypeError: the script defines no FindProxyForURL function", "answered"},
        {"naming the request", "function FindProxyForURL(u, h) { throw new Error('no route for ' + h); }",
         "The proxy script failed, status 3: <pii:", "www.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture capture(VYN_LOG_LEVEL_ERROR);
        // The log line is what tells these cases apart, as the caller gets the same empty result
        // for each. In the "throwing" row the line break in the message must arrive as "?", so
        // that a script cannot start a log line of its own. In the last row the message names the
        // host, so it has to be logged masked.
        EXPECT_EQ(run(c.script), std::nullopt);
        EXPECT_TRUE(capture.contains(c.logged)) << capture.text();
        EXPECT_FALSE(capture.contains(c.notLogged)) << capture.text();
    }
}

/// Runs the helper program itself on `script` within `memoryBytes`, and gives its exit status and the most memory
/// it held at once, in KiB.
std::pair<int, long> runHelperMeasured(const std::string& script, std::size_t memoryBytes) {
    const test::TempDir directory;
    // The helper reads its input in this order: the URL on the first line, the host on the second,
    // and the script from there to the end.
    const auto input = directory.write("input", "http://www.example/\nwww.example\n" + script);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    // The answer is thrown away; the exit status tells whether the script ran.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = test::builtProxyScriptHelper();
    std::string limit = std::to_string(memoryBytes);
    // The one argument is the memory budget in bytes, in decimal. The pointers lead into the two
    // strings above, which have to live until the spawn is done.
    char* argv[] = {program.data(), limit.data(), nullptr};
    // An empty environment, so that the measurement does not depend on the variables of the test
    // run.
    char* envp[] = {nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno, so the result is
    // compared with 0.
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. getrusage for children would give the largest
    // peak of all those waited for so far, including helpers of earlier tests.
    EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
    // A helper ended by a signal has no exit status and gives -1, which neither memory test can
    // mistake for success. Linux counts ru_maxrss in KiB.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// The helper's peak stays within the script's budget and what the program itself, its libraries, its stack and the
// work of one call take on top of it.
void expectPeakWithinBudget([[maybe_unused]] long peakKib, [[maybe_unused]] std::size_t budget) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // a sanitizer's own memory is beyond the budget
    // Room for everything that is not the script's. For a budget of 64 MiB the peak may reach
    // 65536 + 8192 = 73728 KiB.
    constexpr long kProgramKib = 8L * 1024;
    EXPECT_LE(peakKib, static_cast<long>(budget / 1024) + kProgramKib);
#endif
}

TEST_F(ProxyScriptTest, MemoryBudgetHoldsForManySmallObjects) {
    // Three million objects in 64 MiB leave about 22 bytes for each, too little for an object and
    // its slot in the array. The script therefore has to fail while it loads.
    constexpr std::size_t kBudget = std::size_t{64} * 1024 * 1024;
    // Small objects cost the allocator as much again as they ask for; the budget counts what they cost.
    const auto [status, peakKib] = runHelperMeasured(R"JS(
var kept = [];
for (var i = 0; i < 3000000; i++) kept.push({ n: i });
function FindProxyForURL(u, h) { return 'DIRECT'; }
)JS",
                                                     kBudget);
    EXPECT_NE(status, 0) << "the objects did not fit and the script failed";
    expectPeakWithinBudget(peakKib, kBudget);
}

// A native function's answer that the full heap cannot take fails in the script, which may catch it and go on: what
// the function built in C++ for it must be gone by then, or each caught failure would add to memory beyond the budget.
TEST_F(ProxyScriptTest, MemoryBudgetHoldsWhenAFullHeapRefusesAnAnswer) {
    constexpr std::size_t kBudget = std::size_t{16} * 1024 * 1024;
    // The heap is filled in two passes, first with strings of 64 KiB and then with strings of 256
    // characters for the gaps the large ones leave. Appending filler.length makes each a new
    // string instead of another reference to the same one. All twenty sort calls must then be
    // refused; one that fits throws and fails the test, since nothing would have been measured.
    // The filler is released at the end so that the entry point can still be defined and called.
    const auto [status, peakKib] = runHelperMeasured(R"JS(
var parts = [];
for (var i = 0; i < 10000; i++) parts.push('10.0.' + (i % 250) + '.' + (i % 200));
var list = parts.join(';');
parts = null;
var big = 'x', small = 'x';
while (big.length < 65536) big += big;
while (small.length < 256) small += small;
var filler = [];
try { for (;;) filler.push(big + filler.length); } catch (e) {}
try { for (;;) filler.push(small + filler.length); } catch (e) {}
var refused = 0;
for (var j = 0; j < 20; j++) {
    try { sortIpAddressList(list); } catch (e) { refused++; }
}
if (refused !== 20) throw new Error('the sorted list fitted');
filler = null;
function FindProxyForURL(u, h) { return 'DIRECT'; }
)JS",
                                                     kBudget);
    // Status 0 means that the script saw its twenty refusals and answered. Without this check an
    // early failure would pass with a low peak.
    EXPECT_EQ(status, 0) << "the script did not run to its end";
    expectPeakWithinBudget(peakKib, kBudget);
}

TEST_F(ProxyScriptTest, MissingHelperGivesNoAnswer) {
    // A helper that cannot be started is one more reason for no answer, not an error the caller
    // has to handle.
    ProxyScript::setHelperPath("/nonexistent/vynnetutils-proxyscript");
    EXPECT_EQ(run(kRoutingScript), std::nullopt);
}

TEST_F(ProxyScriptTest, ReadsTheProxiesOfAnAnswer) {
    // The list ends at the first DIRECT, so a proxy after it does not count. Keywords match in
    // either case, HTTP means the same as PROXY, and SOCKS and HTTPS entries are passed over. An
    // entry with no host or with a blank inside it is skipped without spoiling the ones after it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PROXY a:1; PROXY b:2; DIRECT", "a:1;b:2"},
        {"DIRECT; PROXY a:1", ""},
        {"direct", ""},
        {" proxy a:1 ;;HTTP b:2 ", "a:1;b:2"},
        {"SOCKS s:1080; HTTPS h:443; PROXY p:3128", "p:3128"},
        {"PROXY; PROXY a b; nonsense; PROXY c:3", "c:3"},
        {"", ""},
    };
    for (const auto& [answer, proxies] : cases) {
        EXPECT_EQ(ProxyScript::proxiesOfAnswer(answer), proxies) << answer;
    }
}

TEST_F(ProxyScriptTest, FetchesTheScriptDirectlyAndKeepsIt) {
    test::ScopedEnvironment environment;
    environment.set("http_proxy", "http://127.0.0.1:9");  // a fetch through it would fail
    test::ScriptedHttpServer server;
    server.answer("GET", "/proxy.pac", {.body = kRoutingScript, .contentType = "application/x-ns-proxy-autoconfig"});
    EXPECT_EQ(ProxyScript::findProxyForUrl(server.url("/proxy.pac"), "http://www.corp.example/a"),
              "PROXY proxy.corp.example:3128; DIRECT");
    EXPECT_EQ(ProxyScript::findProxyForUrl(server.url("/proxy.pac"), "http://www.example/a"), "DIRECT");
    // Two questions were answered with one request, so the second used the kept script. It was
    // still run anew, as the different answer for the second host shows.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests().front().header("User-Agent"), "Tarvo Pellam");
}

TEST_F(ProxyScriptTest, FailedFetchesGiveNoAnswer) {
    test::ScriptedHttpServer server;
    // The body is a working script, so the status alone must lead to the refusal.
    server.answer("GET", "/missing.pac", {.status = 404, .body = kRoutingScript});
    // Spaces before a script are valid, so its size of over 2 MiB is the one thing wrong with this
    // answer.
    server.answer("GET", "/huge.pac", {.body = std::string(std::size_t{2} * 1024 * 1024, ' ') + kRoutingScript});
    // The connection ends after 10 bytes of the body. What arrived must not be run as if it were
    // the whole script.
    server.answer("GET", "/cut.pac", {.body = kRoutingScript, .cutAfter = 10});
    for (const char* path : {"/missing.pac", "/huge.pac", "/cut.pac"}) {
        EXPECT_EQ(ProxyScript::findProxyForUrl(server.url(path), "http://www.example/"), std::nullopt) << path;
    }
    // A script is fetched over the network or not at all; a file URL gives no answer.
    EXPECT_EQ(ProxyScript::findProxyForUrl("file:///etc/proxy.pac", "http://www.example/"), std::nullopt);
    EXPECT_EQ(ProxyScript::findProxyForUrl(server.url("/proxy.pac"), "not a url at all"), std::nullopt);
}

TEST_F(ProxyScriptTest, VerifiesTheScriptServerAndHidesHttpsPaths) {
    test::CertificateMaker maker;
    const auto root = maker.make(test::CertSpec::root("Script Root"));
    const auto leaf = maker.make(test::CertSpec::server("localhost", root));
    // The server sends its own certificate followed by the root that signed it. Sending the root
    // does not make it trusted; that takes the trust file set below.
    const test::TlsIdentity identity{leaf.pem() + root.pem(), leaf.keyPem()};
    test::ScriptedHttpServer server(identity);
    server.answer("GET", "/proxy.pac", {.body = "function FindProxyForURL(u, h) { return 'PROXY p:1; ' + u; }"});

    EXPECT_EQ(ProxyScript::findProxyForUrl(server.url("/proxy.pac"), "https://www.example/"), std::nullopt)
        << "the server is not trusted yet";

    const test::TempDir directory;
    // The same script URL failed a moment ago, so the success that follows also shows that a
    // failed fetch is not kept. The directory has to live as long as the file in it is read.
    PlatformSettings::setTrustFile(directory.write("trust.pem", root.pem()).string());
    // The script answers with the URL it was given. For https that is scheme, host, port and "/":
    // user, password, path and query are removed. The http URL below is passed on whole.
    EXPECT_EQ(ProxyScript::findProxyForUrl(server.url("/proxy.pac"), "https://u:pw@www.example:8443/secret?token=1"),
              "PROXY p:1; https://www.example:8443/");
    EXPECT_EQ(ProxyScript::findProxyForUrl(server.url("/proxy.pac"), "http://www.example/open?q=1"),
              "PROXY p:1; http://www.example/open?q=1");
}

}  // namespace
}  // namespace vyn::platform::proxy
