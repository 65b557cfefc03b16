/*
 * Emulates HTTPS edge servers that guard internal services behind a login. A listener records each
 * request, then answers it with a preset failure or hands it to a realm, which may be shared
 * between listeners so that a cookie got at one is good at another. The realm reads the first path
 * segment: its own domain's segment leads to login or refresh, while other segments are decoded to
 * a host and port and forwarded there once a session cookie or Bearer token admits the request.
 * Forwarding draws TLS clients from a pool and returns those that worked. Realm, listener and pool
 * each have their own mutex, and none is held while a request travels onward.
 */
#include "support/EdgeServer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace vyn::test {
namespace {

// Marks the answers that the edge makes itself, those set through failWith included. A forwarded
// answer carries the service's own headers instead.
constexpr const char* kEdgeServerHeader = "QZ_E";
// The index is the six-bit value. The last two characters, for 62 and 63, can stand in a URL path,
// unlike the "+" and "/" of plain base64.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The size test must come first, since std::equal reads as many characters of `text` as `prefix`
// has. Callers that want equality rather than a prefix compare the sizes as well.
bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // std::tolower is undefined for negative values other than EOF, which a plain char
               // above 0x7f may be, hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::optional<std::string> decodeBase64(const std::string& text) {
    // The padding count below steps back two characters from the end, which an empty text does not
    // have.
    if (text.empty()) {
        return std::string();
    }
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts padding as decoded zero bytes. "TQ==" gives length 3, and taking off
    // its two "=" leaves the single byte "M".
    const auto padding = static_cast<std::size_t>(std::count(text.end() - 2, text.end(), '='));
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

// Gives two digits for each byte, so 24 bytes make 48 characters. Throws when the generator fails
// rather than hand out a guessable value.
std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> random(bytes);
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        throw std::runtime_error("no random bytes for an edge session");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : random) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0xf];
    }
    return text;
}

/// The values of the query parameter `name` in `target`, as the client wrote them.
std::vector<std::string> queryValues(const std::string& target, const std::string& name) {
    std::vector<std::string> values;
    const auto question = target.find('?');
    if (question == std::string::npos) {
        return values;
    }
    std::istringstream query(target.substr(question + 1));
    for (std::string pair; std::getline(query, pair, '&');) {
        // The "=" belongs to the match, so that asking for "ttl" does not find "ttlx=1".
        if (pair.rfind(name + "=", 0) == 0) {
            values.push_back(pair.substr(name.size() + 1));
        } else if (pair == name) {
            // A bare name counts as present with an empty value: "ttl&x=1" gives one empty string
            // for "ttl".
            values.emplace_back();
        }
    }
    return values;
}

/// The value of the cookie `name` in the request's Cookie headers.
std::optional<std::string> cookieValue(const ReceivedRequest& request, const std::string& name) {
    for (const auto& [header, value] : request.headers) {
        // The length test turns the prefix match into equality; without it "Cookie2" would pass
        // too.
        if (!startsWithIgnoringCase(header, "Cookie") || header.size() != 6) {
            continue;
        }
        std::istringstream cookies(value);
        for (std::string pair; std::getline(cookies, pair, ';');) {
            // For a piece of nothing but spaces the search gives npos, and the erase then empties
            // the piece.
            pair.erase(0, pair.find_first_not_of(' '));
            if (pair.rfind(name + "=", 0) == 0) {
                return pair.substr(name.size() + 1);
            }
        }
    }
    return std::nullopt;
}

/// A Cookie header's text without the cookie `name`.
std::string withoutCookie(const std::string& header, const std::string& name) {
    std::string kept;
    std::istringstream cookies(header);
    for (std::string pair; std::getline(cookies, pair, ';');) {
        pair.erase(0, pair.find_first_not_of(' '));
        if (!pair.empty() && pair.rfind(name + "=", 0) != 0) {
            // Joins the survivors afresh, so no stray separator remains: "a=1; S=x; b=2" without
            // "S" becomes "a=1; b=2". The result is empty when nothing else was there, and forward
            // then drops the whole header.
            kept += (kept.empty() ? "" : "; ") + pair;
        }
    }
    return kept;
}

/// The Bearer tokens that the request carries in `header`, in order.
std::vector<std::string> bearerTokens(const ReceivedRequest& request, const std::string& header) {
    std::vector<std::string> tokens;
    for (const auto& [name, value] : request.headers) {
        if (name.size() == header.size() && startsWithIgnoringCase(name, header) &&
            startsWithIgnoringCase(value, "Bearer ")) {
            // Seven is the length of "Bearer ", whose case does not matter; the token itself is
            // kept exactly as sent.
            tokens.push_back(value.substr(7));
        }
    }
    return tokens;
}

Answer edgeAnswer(int status, std::string body, HeaderList headers = {}) {
    headers.emplace_back("Server", kEdgeServerHeader);
    return Answer{.status = status, .body = std::move(body), .headers = std::move(headers)};
}

// Quotes stay as they are, because the results go into element text and not into attributes.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

/// Idle onward clients by the internal service's port. A forwarded request takes one (or makes one), and gives it
/// back once answered, so that the next request to that service finds its connection open and its TLS session
/// done. A client whose request failed is dropped with its connection. As a real edge does, a connection that stays
/// idle for kIdleLifetime is closed, by a thread that runs only while some connection is idle, so that a quiet realm
/// holds no descriptor and no thread of its own.
class EdgeRealm::OnwardConnections {
public:
    using Client = std::unique_ptr<httplib::SSLClient>;

    // The flag is set under the lock so that the closer cannot miss it between its test and its
    // wait. The join comes after the unlock, because closeIdle needs the mutex to wake and finish.
    ~OnwardConnections() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (closer_.joinable()) {
            closer_.join();
        }
    }

    Client take(int port) {
        {
            std::lock_guard lock(mutex_);
            auto& idle = idle_[port];
            // One idle for longer may be closed by the service already, and a TLS server's farewell reads as data,
            // so that the client would take the connection for a live one.
            const auto now = Clock::now();
            std::erase_if(idle, [now](const Idle& entry) { return now - entry.since >= kIdleLifetime; });
            if (!idle.empty()) {
                // The last one given back has been idle for the shortest time. It leaves the pool
                // while in use, so no two requests share a client.
                Client client = std::move(idle.back().client);
                idle.pop_back();
                return client;
            }
        }
        // The internal services listen on loopback, on the port that their name says.
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        client->enable_server_certificate_verification(false);
        client->set_connection_timeout(std::chrono::seconds(10));
        // A service that stays silent this long fails the request, and forward answers with 502.
        client->set_read_timeout(std::chrono::seconds(30));
        // Without keep-alive the client would close its connection after each request, and pooling
        // it would gain nothing.
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        return client;
    }

    void giveBack(int port, Client client) {
        std::lock_guard lock(mutex_);
        // Each kept connection holds a worker of the internal service: keep a few, close the rest.
        auto& idle = idle_[port];
        // Returning here destroys `client` and so closes its connection. The limit holds for one
        // port, not for the pool as a whole.
        if (stopping_ || idle.size() >= kMostIdle) {
            return;
        }
        idle.push_back({std::move(client), Clock::now()});
        if (!closing_) {
            // A closer that ended has let go of the lock for good: joining it here cannot wait for this thread.
            if (closer_.joinable()) {
                closer_.join();
            }
            // Set before the thread exists and under the lock, so that no other giveBack starts a
            // second closer. The new thread waits for the mutex until this call returns.
            closing_ = true;
            closer_ = std::thread([this] { closeIdle(); });
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    // `since` is the time of the latest return to the pool, not of the connection's making, so
    // regular use keeps a connection alive.
    struct Idle {
        Client client;
        Clock::time_point since;
    };

    static constexpr std::size_t kMostIdle = 8;
    static constexpr auto kIdleLifetime = std::chrono::seconds(2);

    // Runs on closer_ and holds the mutex except while waiting. Each round drops what has expired
    // and sleeps until the next entry is due. With clients given back at 0 s and 1.5 s, it wakes
    // at 2 s for the first and at 3.5 s for the second, then ends.
    void closeIdle() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            const auto now = Clock::now();
            auto next = now + kIdleLifetime;
            bool any = false;
            for (auto& [port, idle] : idle_) {
                std::erase_if(idle, [now](const Idle& entry) { return now - entry.since >= kIdleLifetime; });
                for (const auto& entry : idle) {
                    next = std::min(next, entry.since + kIdleLifetime);
                }
                any = any || !idle.empty();
            }
            if (!any) {
                break;
            }
            // A client given back during the wait needs no notification: it falls due no earlier
            // than `next`, which is at most one lifetime after this round began. A spurious
            // wake-up just runs another round.
            changed_.wait_until(lock, next);
        }
        // Cleared under the same lock that found nothing idle. A giveBack therefore either comes
        // before that check and is seen by it, or comes afterwards and starts a new closer.
        closing_ = false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    // Within a port the entries stand in the order of their return, oldest first.
    std::map<int, std::vector<Idle>> idle_;  // guarded by mutex_
    bool stopping_ = false;                  // guarded by mutex_
    bool closing_ = false;                   // guarded by mutex_: whether closer_ runs closeIdle
    std::thread closer_;                     // guarded by mutex_
};

// Writes no padding: "M" becomes "TQ" and "Ma" becomes "TWE".
std::string base64urlEncode(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    // Where char is signed, a byte above 0x7f would extend its sign over the neighbouring bits of
    // `value`; the cast prevents that.
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    for (; i + 3 <= text.size(); i += 3) {
        const unsigned value = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (const int shift : {18, 12, 6, 0}) {
            out += kAlphabet[(value >> shift) & 63];
        }
    }
    // One byte left over fills two characters and two bytes fill three, with zero bits at the end.
    if (text.size() - i == 1) {
        const unsigned value = byte(i) << 16;
        out += kAlphabet[(value >> 18) & 63];
        out += kAlphabet[(value >> 12) & 63];
    } else if (text.size() - i == 2) {
        const unsigned value = byte(i) << 16 | byte(i + 1) << 8;
        out += kAlphabet[(value >> 18) & 63];
        out += kAlphabet[(value >> 12) & 63];
        out += kAlphabet[(value >> 6) & 63];
    }
    return out;
}

// Reverses base64urlEncode and also accepts trailing "=". An "=" elsewhere, and the "+" and "/" of
// plain base64, give nullopt.
std::optional<std::string> base64urlDecode(const std::string& segment) {
    std::string standard = segment;
    while (!standard.empty() && standard.back() == '=') {
        standard.pop_back();
    }
    for (char& c : standard) {
        if (c == '-') {
            c = '+';
        } else if (c == '_') {
            c = '/';
        } else if (!std::isalnum(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    // A single character beyond whole groups of four holds six bits, too few for a byte, so no
    // padding can complete it.
    if (standard.size() % 4 == 1) {
        return std::nullopt;
    }
    // The outer remainder keeps a complete text free of padding: length 6 gets two "=", while
    // length 8 gets none rather than four.
    standard.append((4 - standard.size() % 4) % 4, '=');
    return decodeBase64(standard);
}

EdgeRealm::EdgeRealm(std::string domain) : domain_(std::move(domain)), onward_(std::make_unique<OnwardConnections>()) {}

// Defined here, where OnwardConnections is a complete type and can be destroyed, which also joins
// its closer thread.
EdgeRealm::~EdgeRealm() = default;

// Builds the segment that forward takes apart. For the domain "example.test", host "app" and port
// 8443 it encodes "example.test/https/app/8443". Port 0 leaves the port out, which forward reads
// as 443.
std::string EdgeRealm::serviceSegment(const std::string& host, int port) const {
    return base64urlEncode(domain_ + "/https/" + host + (port != 0 ? "/" + std::to_string(port) : ""));
}

void EdgeRealm::addAccount(const std::string& user, const std::string& password) {
    std::lock_guard lock(mutex_);
    accounts_[user] = password;
}

// Replaces the password, or adds the user if there is none yet. Open sessions live on, because
// accounts are consulted at login and not when a cookie is checked.
void EdgeRealm::setPassword(const std::string& user, const std::string& password) {
    addAccount(user, password);
}

void EdgeRealm::addToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    tokens_.insert(token);
}

// The token stops working with the next request that carries it, but a session opened with it
// stays valid.
void EdgeRealm::removeToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    tokens_.erase(token);
}

// Holds for sessions opened or refreshed from now on; the others keep the expiry they have.
void EdgeRealm::setSessionLifetime(std::chrono::seconds lifetime) {
    std::lock_guard lock(mutex_);
    lifetime_ = lifetime;
}

// Cookies still held by clients now name no session, so a refresh gets 401, and a forward without
// a valid token is refused. This does not count among the session ends.
void EdgeRealm::expireSessions() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
}

void EdgeRealm::addEdgeServer(const std::string& host, int port) {
    std::lock_guard lock(mutex_);
    edgeServers_.emplace_back(host, port);
}

// The name serves lookups in the configuration, while forward routes by host and port together.
// Several entries under one name become several servers of that service.
void EdgeRealm::addInternalService(const std::string& serviceName, const std::string& host, int port) {
    std::lock_guard lock(mutex_);
    internalServices_.push_back({serviceName, host, port});
}

std::string EdgeRealm::configurationXml(const std::vector<std::string>& serviceNames) const {
    std::lock_guard lock(mutex_);
    std::string services;
    for (const auto& name : serviceNames) {
        std::string servers;
        for (const auto& service : internalServices_) {
            if (service.name == name) {
                servers += "<server><address>" + xmlEscaped(service.host) + "</address><port>" +
                           std::to_string(service.port) + "</port><priority>10</priority><weight>10</weight></server>";
            }
        }
        // A requested name without any entry still gets its element, with an error in place of
        // servers, so the client can tell which lookup failed.
        services += "<service><name>" + xmlEscaped(name) + "</name>" +
                    (servers.empty() ? "<error>NameError</error>" : servers) + "</service>";
    }
    std::string http;
    for (const auto& [host, port] : edgeServers_) {
        http += "<server><address>" + xmlEscaped(host) + "</address><tlsPort>" + std::to_string(port) +
                "</tlsPort></server>";
    }
    // The server added first also stands for the SIP, XMPP and TURN edges. The test is needed
    // because front() is undefined on an empty list.
    const std::string first = edgeServers_.empty() ? "" : xmlEscaped(edgeServers_.front().first);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<getEdgeConfigResponse><serviceConfig>" + services +
           "</serviceConfig><edgeConfig>"
           "<sipEdgeServer><server><address>" +
           first + "</address><tlsPort>5061</tlsPort></server></sipEdgeServer>" + "<xmppEdgeServer><server><address>" +
           first + "</address><tlsPort>5222</tlsPort></server></xmppEdgeServer>" + "<httpEdgeServer>" + http +
           "</httpEdgeServer>" + "<turnEdgeServer><server><address>" + first +
           "</address><udpPort>3478</udpPort></server></turnEdgeServer>" + "</edgeConfig></getEdgeConfigResponse>\n";
}

std::size_t EdgeRealm::logins() const {
    std::lock_guard lock(mutex_);
    return logins_;
}

std::size_t EdgeRealm::refusedLogins() const {
    std::lock_guard lock(mutex_);
    return refusedLogins_;
}

std::size_t EdgeRealm::refreshes() const {
    std::lock_guard lock(mutex_);
    return refreshes_;
}

// Counts sessions ended by the client through a refresh with ttl=0, not those that ran out.
std::size_t EdgeRealm::sessionEnds() const {
    std::lock_guard lock(mutex_);
    return sessionEnds_;
}

std::size_t EdgeRealm::forwarded() const {
    std::lock_guard lock(mutex_);
    return forwarded_;
}

std::size_t EdgeRealm::liveSessions() const {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // An expired session stays in the map until its cookie is next presented, so the size of the
    // map would count too many.
    return static_cast<std::size_t>(std::count_if(sessions_.begin(), sessions_.end(),
                                                  [now](const auto& entry) { return entry.second.expiry > now; }));
}

std::vector<std::string> EdgeRealm::issuedCookies() const {
    std::lock_guard lock(mutex_);
    return issued_;
}

Answer EdgeRealm::handle(const ReceivedRequest& request, const std::string& edgeHost) {
    const std::string& path = request.path;
    // The search starts behind the leading slash: "/abc/x/y" splits into "abc" and "/x/y", and
    // "/abc" into "abc" and "/". The path must not be empty, or substr(1) throws.
    const auto slash = path.find('/', 1);
    const std::string segment = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string rest = slash == std::string::npos ? "/" : path.substr(slash);
    if (segment == domainSegment()) {
        if (rest == "/get_edge_config") {
            return login(request);
        }
        if (rest == "/get_edge_refresh") {
            return refresh(request);
        }
        return edgeAnswer(404, "no such edge resource");
    }
    return forward(request, edgeHost, segment, rest);
}

// The Domain attribute lets a client send the cookie to other hosts of the domain too. Takes no
// lock, so refresh can call it with the mutex held.
std::string EdgeRealm::cookieHeader(const std::string& value, long maxAge) const {
    return std::string(kCookieName) + "=" + value + "; Domain=" + domain_ +
           "; Path=/; Max-Age=" + std::to_string(maxAge) + "; Secure";
}

// Takes the mutex itself, so login calls it without holding it. The issued values are kept even
// after their sessions end.
std::string EdgeRealm::openSession(const std::string& user) {
    const std::string value = randomHex(24);
    std::lock_guard lock(mutex_);
    sessions_[value] = {user, std::chrono::steady_clock::now() + lifetime_};
    issued_.push_back(value);
    ++logins_;
    return cookieHeader(value, static_cast<long>(lifetime_.count()));
}

Answer EdgeRealm::login(const ReceivedRequest& request) {
    const auto authorization = request.header("Authorization").value_or("");
    std::optional<std::string> user;
    if (startsWithIgnoringCase(authorization, "Basic ")) {
        const auto decoded = decodeBase64(authorization.substr(6));
        // The first colon ends the name, so a password may hold colons: "ann:a:b" is user "ann"
        // with password "a:b".
        const auto colon = decoded ? decoded->find(':') : std::string::npos;
        if (colon != std::string::npos) {
            const std::string name = decoded->substr(0, colon);
            std::lock_guard lock(mutex_);
            if (auto account = accounts_.find(name);
                account != accounts_.end() && account->second == decoded->substr(colon + 1)) {
                user = name;
            }
        }
    } else if (startsWithIgnoringCase(authorization, "Bearer ")) {
        std::lock_guard lock(mutex_);
        if (tokens_.count(authorization.substr(7)) != 0) {
            // A token names no account, but `user` must hold a value, because an unset one means
            // refusal below.
            user = "";
        }
    }
    // Reached for missing and malformed credentials as well as wrong ones, so all of them count as
    // refused logins.
    if (!user) {
        std::lock_guard lock(mutex_);
        ++refusedLogins_;
        return edgeAnswer(401, "authentication required", {{"WWW-Authenticate", "Basic realm=\"edge\""}});
    }
    const std::string cookie = openSession(*user);
    Answer answer =
        edgeAnswer(200, configurationXml(queryValues(request.target, "service_name")), {{"Set-Cookie", cookie}});
    answer.contentType = "application/xml";
    return answer;
}

// Gives the cookie's value, which is the key into sessions_, or nullopt when it is missing,
// unknown or expired. An expired session is erased on this occasion; no timer does it.
std::optional<std::string> EdgeRealm::liveSessionOf(const ReceivedRequest& request) {
    auto value = cookieValue(request, kCookieName);
    if (!value) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const auto session = sessions_.find(*value);
    if (session == sessions_.end()) {
        return std::nullopt;
    }
    if (session->second.expiry <= std::chrono::steady_clock::now()) {
        sessions_.erase(session);
        return std::nullopt;
    }
    return value;
}

Answer EdgeRealm::refresh(const ReceivedRequest& request) {
    const auto value = liveSessionOf(request);
    if (!value) {
        return edgeAnswer(401, "no live session", {{"WWW-Authenticate", "Basic realm=\"edge\""}});
    }
    std::lock_guard lock(mutex_);
    const auto ttl = queryValues(request.target, "ttl");
    // A ttl of 0 is a logout: the session goes, and Max-Age=0 makes the client drop its cookie.
    // Other ttl values are ignored, and the realm's own lifetime applies.
    if (!ttl.empty() && ttl.front() == "0") {
        sessions_.erase(*value);
        ++sessionEnds_;
        return edgeAnswer(200, "", {{"Set-Cookie", cookieHeader("", 0)}});
    }
    // The cookie keeps its value and just the expiry moves, so requests already under way with it
    // remain valid.
    sessions_[*value].expiry = std::chrono::steady_clock::now() + lifetime_;
    ++refreshes_;
    return edgeAnswer(200, "", {{"Set-Cookie", cookieHeader(*value, static_cast<long>(lifetime_.count()))}});
}

// Checks go from the path's form (404) through admission (403 or 407) and the route (502) to the
// method (405). A client that is not admitted thus does not learn which services exist.
Answer EdgeRealm::forward(const ReceivedRequest& request, const std::string& edgeHost, const std::string& segment,
                          const std::string& rest) {
    const auto decoded = base64urlDecode(segment);
    if (!decoded || decoded->rfind(domain_ + "/https/", 0) != 0) {
        return edgeAnswer(404, "not an edge path");
    }
    // Seven is the length of "/https/". From "example.test/https/app/8443" this leaves "app/8443",
    // hence host "app" and port 8443.
    const std::string target = decoded->substr(domain_.size() + 7);
    const auto slash = target.find('/');
    const std::string host = target.substr(0, slash);
    int port = 443;
    if (slash != std::string::npos) {
        try {
            port = std::stoi(target.substr(slash + 1));
        } catch (const std::exception&) {
            return edgeAnswer(404, "not an edge path");
        }
    }

    // Asked before the block below, because liveSessionOf takes the mutex itself.
    bool authorised = liveSessionOf(request).has_value();
    bool unknownToken = false;
    {
        std::lock_guard lock(mutex_);
        // One known token, in either header, is enough even beside an unknown one. An unknown
        // token matters when nothing else admits the request: it then gets 403 instead of 407.
        for (const auto& header : {"X-EdgeAuth", "Authorization"}) {
            for (const auto& token : bearerTokens(request, header)) {
                (tokens_.count(token) != 0 ? authorised : unknownToken) = true;
            }
        }
        if (!authorised) {
            return unknownToken ? edgeAnswer(403, "token refused") : edgeAnswer(407, "edge session required");
        }
        const bool known = std::any_of(internalServices_.begin(), internalServices_.end(), [&](const auto& service) {
            return service.host == host && service.port == port;
        });
        if (!known) {
            return edgeAnswer(502, "no route to " + host);
        }
    }

    httplib::Headers headers;
    for (const auto& header : request.headers) {
        const std::string& name = header.first;
        const std::string& value = header.second;
        const auto is = [&name](const std::string& other) {
            return name.size() == other.size() && startsWithIgnoringCase(name, other);
        };
        // Host is set anew below, Content-Length follows from the body as it is sent, X-EdgeAuth
        // is meant for the edge alone, and Connection concerns a single hop. Authorization passes
        // through to the service.
        if (is("Host") || is("Content-Length") || is("X-EdgeAuth") || is("Connection")) {
            continue;
        }
        if (is("Cookie")) {
            // The edge's session cookie stays here, and the client's other cookies go on. This
            // `rest` hides the parameter of that name inside the if.
            if (const std::string rest = withoutCookie(value, kCookieName); !rest.empty()) {
                headers.emplace(name, rest);
            }
            continue;
        }
        headers.emplace(name, value);
    }
    headers.emplace("Host", host + ":" + std::to_string(port));
    headers.emplace("Via", "1.1 " + edgeHost);
    const auto query = request.target.find('?');
    const std::string pathAndQuery = rest + (query == std::string::npos ? "" : request.target.substr(query));
    const std::string contentType = request.header("Content-Type").value_or("application/octet-stream");
    // Tested before a client is taken from the pool. It also lets `send` treat whatever is not
    // GET, POST or PUT as DELETE.
    if (request.method != "GET" && request.method != "POST" && request.method != "PUT" && request.method != "DELETE") {
        return edgeAnswer(405, "method not forwarded");
    }
    auto client = onward_->take(port);
    const auto send = [&]() -> httplib::Result {
        if (request.method == "GET") {
            return client->Get(pathAndQuery, headers);
        }
        if (request.method == "POST") {
            return client->Post(pathAndQuery, headers, request.body, contentType);
        }
        if (request.method == "PUT") {
            return client->Put(pathAndQuery, headers, request.body, contentType);
        }
        return client->Delete(pathAndQuery, headers, request.body, contentType);
    };
    httplib::Result result = send();
    // Leaving here destroys the client with its broken connection instead of pooling it. The
    // request is not tried again.
    if (!result) {
        return edgeAnswer(502, "next hop failed: " + httplib::to_string(result.error()));
    }
    // The result owns its data, so the client may already serve another request while the answer
    // is built.
    onward_->giveBack(port, std::move(client));
    {
        std::lock_guard lock(mutex_);
        // Counts whatever the service answered, error statuses included, but not a failed hop.
        ++forwarded_;
    }
    Answer answer{.status = result->status, .body = result->body};
    if (result->has_header("Content-Type")) {
        answer.contentType = result->get_header_value("Content-Type");
    }
    for (const auto& [name, value] : result->headers) {
        // Content-Type has its own field in the answer, and the others describe the framing or
        // connection of the hop just finished, not of the one to the client.
        if (name != "Content-Type" && name != "Content-Length" && name != "Transfer-Encoding" && name != "Connection" &&
            name != "Keep-Alive") {
            answer.headers.emplace_back(name, value);
        }
    }
    answer.headers.emplace_back("Via", "1.1 " + edgeHost);
    return answer;
}

EdgeServer::EdgeServer(std::shared_ptr<EdgeRealm> realm, std::string host, TlsIdentity identity, int port)
    : realm_(std::move(realm)), host_(std::move(host)), identity_(std::move(identity)), port_(port) {
    start();
}

EdgeServer::~EdgeServer() {
    stop();
}

std::string EdgeServer::url(const std::string& path) const {
    return "https://" + host_ + ":" + std::to_string(port_) + path;
}

void EdgeServer::stop() {
    std::unique_ptr<ScriptedHttpServer> server;
    {
        std::lock_guard lock(mutex_);
        if (server_ && !portHolder_) {
            // Held before the listener closes, so that the port is never nobody's.
            portHolder_ = holdLoopbackPort(port_);
        }
        // Moving the server out under the lock makes running() false at once, and a second stop
        // finds nothing to do.
        server = std::move(server_);
    }
    // Destroyed unlocked: it waits for requests being served, which take the lock.
    server.reset();
}

void EdgeServer::start() {
    std::lock_guard lock(mutex_);
    if (server_) {
        return;
    }
    // Many clients keep connections to an edge at once, each holding a worker.
    server_ = std::make_unique<ScriptedHttpServer>(identity_, port_, 128);
    // The port is read back and kept, so a start after a stop listens on the same one and url()
    // stays valid.
    port_ = server_->port();
    // The placeholder goes once the new listener exists, so that no other program can take the
    // port in between.
    portHolder_.reset();
    server_->fallback([this](const ReceivedRequest& request) { return serve(request); });
}

bool EdgeServer::running() const {
    std::lock_guard lock(mutex_);
    return server_ != nullptr;
}

// The Server header is added once here, since serve hands out copies. An empty optional brings
// back normal service.
void EdgeServer::failWith(std::optional<Answer> answer) {
    if (answer) {
        answer->headers.emplace_back("Server", kEdgeServerHeader);
    }
    std::lock_guard lock(mutex_);
    failure_ = std::move(answer);
}

std::vector<ReceivedRequest> EdgeServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Compares the end of the path, so "/get_edge_config" finds requests under any first segment. An
// empty suffix counts all requests.
std::size_t EdgeServer::requestCount(const std::string& suffix) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), [&suffix](const auto& request) {
        return request.path.size() >= suffix.size() &&
               request.path.compare(request.path.size() - suffix.size(), suffix.size(), suffix) == 0;
    }));
}

void EdgeServer::forgetRequests() {
    // Declared before the lock and so destroyed after it: the old requests are freed with the
    // mutex released.
    std::vector<ReceivedRequest> forgotten;
    std::lock_guard lock(mutex_);
    forgotten.swap(requests_);
    if (server_) {
        server_->forgetRequests();
    }
}

Answer EdgeServer::serve(const ReceivedRequest& request) {
    {
        std::lock_guard lock(mutex_);
        // Recorded before the failure check, so requests answered with a preset failure are
        // counted too.
        requests_.push_back(request);
        if (failure_) {
            return *failure_;
        }
    }
    // Runs unlocked, so that a slow internal service does not hold up this server's other requests
    // or a call to stop.
    return realm_->handle(request, host_);
}

}  // namespace vyn::test
