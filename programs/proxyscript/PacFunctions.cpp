/*
 * Gives a Duktape context the helper functions that proxy auto-config scripts call. Text, number
 * and date helpers are written in JavaScript, while name lookups, interface addresses and
 * IPv6-aware address work are native functions that take their arguments from the value stack. The
 * two halves meet by global name at call time: the scripted isInNet and isResolvable call the
 * native dnsResolve, for example. Native functions with C++ work to do run it through answerWith,
 * which keeps C++ objects and Duktape's long jumps apart. No state is kept between calls, so each
 * lookup asks the system afresh and blocks the script meanwhile.
 */
#include "PacFunctions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vyn::proxyscript {
namespace {

// What the scripts' own language does well: text, numbers and dates.
constexpr const char* kScriptedFunctions = R"JS(
var __vyn_days = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __vyn_months = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];

function alert(message) {}

// A helper given no text where it needs one throws, as scripts written for other browsers expect.
function __vyn_texts(name, args, count) {
    for (var i = 0; i < count; i++) {
        if (typeof args[i] !== 'string') {
            throw new TypeError(name + ' needs ' + count + (count === 1 ? ' text argument' : ' text arguments'));
        }
    }
}

// An IPv6 literal has no dot either, and is no plain host name.
function isPlainHostName(host) {
    __vyn_texts('isPlainHostName', arguments, 1);
    return host.indexOf('.') < 0 && host.indexOf(':') < 0;
}

function dnsDomainIs(host, domain) {
    __vyn_texts('dnsDomainIs', arguments, 2);
    return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
}

function localHostOrDomainIs(host, hostdom) {
    __vyn_texts('localHostOrDomainIs', arguments, 2);
    return host === hostdom || (host.indexOf('.') < 0 && hostdom.lastIndexOf(host + '.', 0) === 0);
}

function isResolvable(host) {
    __vyn_texts('isResolvable', arguments, 1);
    return dnsResolve(host) !== null;
}

function isResolvableEx(host) {
    __vyn_texts('isResolvableEx', arguments, 1);
    var addresses = dnsResolveEx(host);
    return addresses !== null && addresses !== '';
}

function dnsDomainLevels(host) {
    __vyn_texts('dnsDomainLevels', arguments, 1);
    return host.split('.').length - 1;
}

function shExpMatch(text, pattern) {
    __vyn_texts('shExpMatch', arguments, 2);
    var expression = '';
    for (var i = 0; i < pattern.length; i++) {
        var c = pattern.charAt(i);
        if (c === '*') {
            expression += '.*';
        } else if (c === '?') {
            expression += '.';
        } else if ('\\^$.|+()[]{}/'.indexOf(c) >= 0) {
            expression += '\\' + c;
        } else {
            expression += c;
        }
    }
    return new RegExp('^' + expression + '$').test(text);
}

function __vyn_ipv4(text) {
    var parts = String(text).split('.');
    if (parts.length !== 4) {
        return NaN;
    }
    var value = 0;
    for (var i = 0; i < 4; i++) {
        if (!/^[0-9]{1,3}$/.test(parts[i]) || +parts[i] > 255) {
            return NaN;
        }
        value = value * 256 + (+parts[i]);
    }
    return value;
}

function isInNet(host, pattern, mask) {
    __vyn_texts('isInNet', arguments, 3);
    var address = isNaN(__vyn_ipv4(host)) ? dnsResolve(host) : host;
    if (address === null) {
        return false;
    }
    var a = __vyn_ipv4(address), p = __vyn_ipv4(pattern), m = __vyn_ipv4(mask);
    if (isNaN(a) || isNaN(p) || isNaN(m)) {
        return false;
    }
    return ((a & m) >>> 0) === ((p & m) >>> 0);
}

function __vyn_splitGmt(args) {
    var list = Array.prototype.slice.call(args);
    var gmt = list.length > 0 && String(list[list.length - 1]).toUpperCase() === 'GMT';
    if (gmt) {
        list.pop();
    }
    return { list: list, gmt: gmt };
}

function __vyn_inRange(value, low, high) {
    return low <= high ? (value >= low && value <= high) : (value >= low || value <= high);
}

function weekdayRange() {
    var a = __vyn_splitGmt(arguments);
    if (a.list.length < 1 || a.list.length > 2) {
        return false;
    }
    var first = __vyn_days.indexOf(String(a.list[0]).toUpperCase());
    var last = a.list.length === 2 ? __vyn_days.indexOf(String(a.list[1]).toUpperCase()) : first;
    if (first < 0 || last < 0) {
        return false;
    }
    var now = new Date();
    return __vyn_inRange(a.gmt ? now.getUTCDay() : now.getDay(), first, last);
}

// A day of the month is 1 to 31, a month a name, a year anything larger.
function __vyn_dateParts(values) {
    var parts = {};
    for (var i = 0; i < values.length; i++) {
        var month = __vyn_months.indexOf(String(values[i]).toUpperCase());
        if (month >= 0) {
            parts.month = month;
            continue;
        }
        var n = Number(values[i]);
        if (isNaN(n)) {
            return null;
        }
        if (n > 31) {
            parts.year = n;
        } else {
            parts.day = n;
        }
    }
    return parts;
}

// A comparable number made of the fields that `shape` names.
function __vyn_dateKey(parts, shape) {
    var key = 0;
    if (shape.year !== undefined) { key += parts.year * 10000; }
    if (shape.month !== undefined) { key += parts.month * 100; }
    if (shape.day !== undefined) { key += parts.day; }
    return key;
}

function dateRange() {
    var a = __vyn_splitGmt(arguments);
    var n = a.list.length;
    if (n < 1 || n > 6) {
        return false;
    }
    var now = new Date();
    var today = a.gmt ? { year: now.getUTCFullYear(), month: now.getUTCMonth(), day: now.getUTCDate() }
                      : { year: now.getFullYear(), month: now.getMonth(), day: now.getDate() };
    if (n % 2 === 1) {
        var point = __vyn_dateParts(a.list);
        return point !== null && __vyn_dateKey(today, point) === __vyn_dateKey(point, point);
    }
    var from = __vyn_dateParts(a.list.slice(0, n / 2));
    var to = __vyn_dateParts(a.list.slice(n / 2));
    if (from === null || to === null) {
        return false;
    }
    return __vyn_inRange(__vyn_dateKey(today, from), __vyn_dateKey(from, from), __vyn_dateKey(to, from));
}

// The end is included at the precision given: timeRange(9, 17) holds until 17:59:59.
function timeRange() {
    var a = __vyn_splitGmt(arguments);
    var v = a.list.map(Number);
    for (var i = 0; i < v.length; i++) {
        if (isNaN(v[i])) {
            return false;
        }
    }
    var now = new Date();
    var h = a.gmt ? now.getUTCHours() : now.getHours();
    var m = a.gmt ? now.getUTCMinutes() : now.getMinutes();
    var s = a.gmt ? now.getUTCSeconds() : now.getSeconds();
    var t = h * 3600 + m * 60 + s;
    var from, to;
    if (v.length === 1) {
        return h === v[0];
    } else if (v.length === 2) {
        from = v[0] * 3600; to = v[1] * 3600 + 3599;
    } else if (v.length === 4) {
        from = v[0] * 3600 + v[1] * 60; to = v[2] * 3600 + v[3] * 60 + 59;
    } else if (v.length === 6) {
        from = v[0] * 3600 + v[1] * 60 + v[2]; to = v[3] * 3600 + v[4] * 60 + v[5];
    } else {
        return false;
    }
    return __vyn_inRange(t, from, to);
}

function getClientVersion() {
    return '1.0';
}
)JS";

// Owns the list that getaddrinfo allocates, so that each way out of resolve releases it, a
// throwing push_back included. It must live only in frames that no Duktape error jumps over, since
// a long jump would skip this destructor. Copying one would free the list twice.
struct AddrInfoList {
    addrinfo* head = nullptr;
    ~AddrInfoList() {
        // The head stays null when the lookup gave no list, and freeaddrinfo is not promised to
        // accept null on every platform.
        if (head) {
            freeaddrinfo(head);
        }
    }
};

// The same ownership for the list from getifaddrs. Its entries point into the one allocation, so
// addresses are turned into text before the holder goes.
struct IfAddrList {
    ifaddrs* head = nullptr;
    ~IfAddrList() {
        if (head) {
            freeifaddrs(head);
        }
    }
};

// Callers pass only AF_INET or AF_INET6 addresses: any other family would be read here as an IPv6
// structure. The result has no scope, so a link-local address comes out as "fe80::1" without an
// interface name, a form parseAddress can read back.
std::string addressText(const sockaddr* address) {
    // INET6_ADDRSTRLEN covers the longest IPv6 text and its terminating zero, so IPv4 text fits
    // too.
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void* raw = address->sa_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    if (!inet_ntop(address->sa_family, raw, text.data(), text.size())) {
        return {};
    }
    return text.data();
}

// Looks a host up and keeps the system resolver's order, which matters because dnsResolve answers
// with the first entry. AF_UNSPEC asks for both families. Every lookup failure, from an unknown
// name to a resolver that cannot be reached, gives the same empty list.
std::vector<std::string> resolve(const char* host, int family) {
    addrinfo hints{};
    hints.ai_family = family;
    // Without a socket type getaddrinfo may return each address several times, once for stream,
    // once for datagram and once for raw sockets.
    hints.ai_socktype = SOCK_STREAM;
    AddrInfoList list;
    std::vector<std::string> addresses;
    if (getaddrinfo(host, nullptr, &hints, &list.head) != 0) {
        return addresses;
    }
    for (const addrinfo* entry = list.head; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) {
            continue;
        }
        std::string text = addressText(entry->ai_addr);
        // Drops repeats while keeping first-seen order, which sorting the list or using a set
        // would lose. The linear search suits the short lists a lookup gives.
        if (!text.empty() && std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.push_back(std::move(text));
        }
    }
    return addresses;
}

// Lists the addresses of interfaces that are up, in the order the system reports them, leaving out
// loopback. An interface with several addresses appears once for each. The list is empty when the
// query fails or nothing but loopback is up, and each caller turns that into its own answer.
std::vector<std::string> ownAddresses(bool ipv6Too) {
    IfAddrList list;
    std::vector<std::string> addresses;
    if (getifaddrs(&list.head) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = list.head; entry; entry = entry->ifa_next) {
        // ifa_addr is null for an interface without an address, so this test must come before the
        // family is read below.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) {
            continue;
        }
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || (ipv6Too && family == AF_INET6)) {
            std::string text = addressText(entry->ifa_addr);
            if (!text.empty()) {
                addresses.push_back(std::move(text));
            }
        }
    }
    return addresses;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        text += (text.empty() ? "" : ";") + part;
    }
    return text;
}

/// An address in network order, 4 or 16 bytes; empty when the text is not one.
std::vector<unsigned char> parseAddress(const std::string& text) {
    std::array<unsigned char, 16> bytes{};
    // inet_pton accepts only four full decimal parts for IPv4, so a short form such as "10.1" is
    // no address here and isInNetworkEx goes on to look it up as a name.
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) {
        return {bytes.begin(), bytes.begin() + 4};
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) {
        return {bytes.begin(), bytes.end()};
    }
    return {};
}

// Compares the leading bits one by one, highest bit of each byte first. With 0 bits every address
// of the prefix's family matches.
bool inPrefix(const std::vector<unsigned char>& address, const std::vector<unsigned char>& prefix, unsigned bits) {
    if (address.size() != prefix.size() || bits > address.size() * 8) {
        return false;
    }
    for (unsigned i = 0; i < bits; ++i) {
        // For bit 9, i / 8 picks byte 1 and the mask is 0x80 >> 1 = 0x40, the second-highest bit
        // of that byte.
        const unsigned mask = 0x80u >> (i % 8);
        if ((address[i / 8] & mask) != (prefix[i / 8] & mask)) {
            return false;
        }
    }
    return true;
}

/// The network `prefixText` names ("10.0.0.0/8", "fe80::/10") holds `host`, or an address that `host` resolves to.
bool isInNetworkEx(const char* host, const char* prefixText) {
    // A prefix is an address, a "/" and its length in bits; an address alone names no network.
    const std::string_view text(prefixText);
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    const auto prefix = parseAddress(std::string(text.substr(0, slash)));
    const std::string_view length = text.substr(slash + 1);
    // Digits only, and three at most, means stoul below can neither throw nor overflow, and forms
    // it would accept, such as "+8" or " 8", are refused. A length like 999 passes here and is
    // turned down by inPrefix.
    if (prefix.empty() || length.empty() || length.size() > 3 ||
        length.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    const auto bits = static_cast<unsigned>(std::stoul(std::string(length)));
    // A literal address is tested as it stands, without a lookup. Only a host that does not parse
    // as an address is resolved, in both families, and one matching address is enough. A name that
    // does not resolve leaves the list empty, and the answer is false.
    std::vector<std::string> addresses{host};
    if (parseAddress(host).empty()) {
        addresses = resolve(host, AF_UNSPEC);
    }
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const std::string& address) { return inPrefix(parseAddress(address), prefix, bits); });
}

/// The list's addresses, IPv6 first and then by value; nothing when an entry is no address or there is none.
std::optional<std::string> sortedAddressList(const std::string& list) {
    std::vector<std::pair<std::vector<unsigned char>, std::string>> entries;
    // Blanks around an entry and empty entries are a list's layout, not addresses.
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto end = std::min(list.find(';', start), list.size());
        std::string text = list.substr(start, end - start);
        // Moves on before the entry is looked at, so that the continue for a blank entry cannot
        // repeat it for ever.
        start = end + 1;
        const auto first = text.find_first_not_of(" \t");
        if (first == std::string::npos) {
            continue;
        }
        text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
        auto address = parseAddress(text);
        // One bad entry rejects the whole list, and the script receives false instead of a partly
        // sorted text.
        if (address.empty()) {
            return std::nullopt;
        }
        entries.emplace_back(std::move(address), std::move(text));
    }
    if (entries.empty()) {
        return std::nullopt;
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.first.size() != b.first.size()) {
            return a.first.size() > b.first.size();
        }
        return a.first < b.first;
    });
    std::vector<std::string> sorted;
    sorted.reserve(entries.size());
    for (auto& entry : entries) {
        // The caller's own spelling is returned, not a normalised one: "0:0:0:0:0:0:0:1" stays as
        // it was written.
        sorted.push_back(std::move(entry.second));
    }
    return joined(sorted);
}

/// What a native function answers the script: null, a boolean or a text.
using Answer = std::variant<std::nullptr_t, bool, std::string>;

// Runs inside duk_safe_call, because copying the text into the script's heap can fail and raise an
// error. It owns no C++ object, only a pointer to the caller's string, so the jump out of it skips
// no destructor. The 1 returned says that the result is on top of the stack.
duk_ret_t pushText(duk_context* ctx, void* text) {
    const auto* answer = static_cast<const std::string*>(text);
    duk_push_lstring(ctx, answer->data(), answer->size());
    return 1;
}

/// Leaves the answer on the value stack; false when the heap cannot take its text, with the error there instead.
bool push(duk_context* ctx, const Answer& answer) {
    if (const auto* text = std::get_if<std::string>(&answer)) {
        // The call leaves exactly one value whether it succeeds or fails, either the text or the
        // error. The const_cast only satisfies the untyped parameter; pushText does not change the
        // string.
        return duk_safe_call(ctx, pushText, const_cast<std::string*>(text), 0, 1) == DUK_EXEC_SUCCESS;
    }
    if (const auto* truth = std::get_if<bool>(&answer)) {
        duk_push_boolean(ctx, *truth);
    } else {
        duk_push_null(ctx);
    }
    return true;
}

/// Ends a native function with the answer that `work` computes. Duktape throws its errors, running out of the
/// script's heap among them, by a long jump, which runs no C++ destructor in the frames it leaves: what they held
/// would stay taken, beyond the budget, each time a script caught the error. So the answer is computed and handed
/// over, and every C++ object of that work is gone, before an error is thrown; and a C++ exception becomes a script
/// error in the same way. `work` captures nothing that needs destroying.
template <class Work>
duk_ret_t answerWith(duk_context* ctx, Work work) {
    // These two flags are all that outlives the try block: plain values, which a long jump may
    // abandon at no cost.
    bool pushed = false;
    bool threw = false;
    try {
        pushed = push(ctx, work());
    } catch (...) {
        // Only noted here. Raising the script error inside the handler would jump out before the
        // C++ exception is released.
        threw = true;
    }
    if (threw) {
        return duk_error(ctx, DUK_ERR_ERROR, "out of memory");
    }
    // By now the Answer has been destroyed. When the push failed, the error it left is on top of
    // the stack and duk_throw raises that very value; otherwise 1 tells Duktape to take the top
    // value as the result.
    return pushed ? 1 : duk_throw(ctx);
}

// Answers with the first IPv4 address, or null when there is none. The scripted isResolvable and
// isInNet rely on that null, so an empty text in its place would make every name count as
// resolvable.
duk_ret_t dnsResolve(duk_context* ctx) {
    // A missing or non-string argument raises a script error here, while no C++ object exists yet.
    // The pointer belongs to Duktape and stays valid because the argument remains on the value
    // stack throughout the call.
    const char* host = duk_require_string(ctx, 0);
    return answerWith(ctx, [host]() -> Answer {
        auto addresses = resolve(host, AF_INET);
        if (addresses.empty()) {
            return nullptr;
        }
        return std::move(addresses.front());
    });
}

// Unlike dnsResolve, it answers with all addresses of both families in one text, and with an empty
// text, not null, on failure.
duk_ret_t dnsResolveEx(duk_context* ctx) {
    const char* host = duk_require_string(ctx, 0);
    return answerWith(ctx, [host]() -> Answer { return joined(resolve(host, AF_UNSPEC)); });
}

duk_ret_t myIpAddress(duk_context* ctx) {
    return answerWith(ctx, []() -> Answer {
        auto addresses = ownAddresses(false);
        // Without an outside IPv4 address the loopback address is the answer, so a script always
        // gets a text it can pass to isInNet. Naming std::string gives both branches one type.
        return addresses.empty() ? std::string("127.0.0.1") : std::move(addresses.front());
    });
}

duk_ret_t myIpAddressEx(duk_context* ctx) {
    // There is no loopback fallback here: a machine without a usable interface gives an empty
    // text.
    return answerWith(ctx, []() -> Answer { return joined(ownAddresses(true)); });
}

duk_ret_t isInNetEx(duk_context* ctx) {
    const char* host = duk_require_string(ctx, 0);
    const char* prefix = duk_require_string(ctx, 1);
    return answerWith(ctx, [host, prefix]() -> Answer { return isInNetworkEx(host, prefix); });
}

duk_ret_t sortIpAddressList(duk_context* ctx) {
    const char* list = duk_require_string(ctx, 0);
    // The answer has two types: the sorted text, or false when the list is empty or holds
    // something that is not an address. A script has to test for false before using it as text.
    return answerWith(ctx, [list]() -> Answer {
        auto sorted = sortedAddressList(list);
        if (!sorted) {
            return false;
        }
        return std::move(*sorted);
    });
}

// Duktape fills up missing arguments with undefined and drops extra ones to match this count, so
// each function can read fixed stack positions. Storing the function as a global pops it, which
// leaves the value stack as it was.
void defineNative(duk_context* ctx, const char* name, duk_c_function function, duk_idx_t arguments) {
    duk_push_c_function(ctx, function, arguments);
    duk_put_global_string(ctx, name);
}

}  // namespace

// Call this before the proxy script is evaluated, so that the helpers exist when it runs and its
// own definitions of the same names win. Running out of heap here raises a Duktape error, so the
// caller needs a protected call around it; without one Duktape's fatal error handler runs.
void definePacFunctions(duk_context* ctx) {
    defineNative(ctx, "dnsResolve", dnsResolve, 1);
    defineNative(ctx, "dnsResolveEx", dnsResolveEx, 1);
    defineNative(ctx, "myIpAddress", myIpAddress, 0);
    defineNative(ctx, "myIpAddressEx", myIpAddressEx, 0);
    defineNative(ctx, "isInNetEx", isInNetEx, 2);
    defineNative(ctx, "sortIpAddressList", sortIpAddressList, 1);
    // Evaluating the source only declares the functions and the two name tables. The native
    // functions are looked up when a helper runs, and a script that replaces dnsResolve therefore
    // changes isInNet and isResolvable as well.
    duk_eval_string_noresult(ctx, kScriptedFunctions);
}

}  // namespace vyn::proxyscript
