#include "support/ScriptedHttpServer.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include "support/WaitUntil.h"

namespace vyn::test {
namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Loads a PEM chain (leaf first) and key into `context`.
bool useIdentity(SSL_CTX& context, const TlsIdentity& identity) {
    std::unique_ptr<BIO, decltype(&BIO_free)> chain(
        BIO_new_mem_buf(identity.certificateChainPem.data(), static_cast<int>(identity.certificateChainPem.size())),
        BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> leaf(PEM_read_bio_X509(chain.get(), nullptr, nullptr, nullptr),
                                                     X509_free);
    if (!leaf || SSL_CTX_use_certificate(&context, leaf.get()) != 1) {
        return false;
    }
    while (X509* next = PEM_read_bio_X509(chain.get(), nullptr, nullptr, nullptr)) {
        SSL_CTX_add0_chain_cert(&context, next);
    }
    ERR_clear_error();  // the loop above ends on "no start line"
    std::unique_ptr<BIO, decltype(&BIO_free)> keyText(
        BIO_new_mem_buf(identity.privateKeyPem.data(), static_cast<int>(identity.privateKeyPem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(keyText.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    return key && SSL_CTX_use_PrivateKey(&context, key.get()) == 1 && SSL_CTX_check_private_key(&context) == 1;
}

/// The server's task queue: one task is one accepted connection, served by one of `workers` threads. After each
/// connection the worker gives back what OpenSSL keeps for its thread (its random generators, its error queue), which
/// it would otherwise hold for as long as the server lives: a test that measures the process's memory then sees what
/// the client keeps, not what each of the servers' many threads picked up when it first served.
///
/// On a busy machine the system may have no thread to give: the workers that started serve, a missing one is tried
/// again for each later connection, and with none at all the listening thread serves the connection itself. httplib's
/// own pool starts all its workers up front, and one that it cannot start throws out of the listening thread, which
/// ends the test program. Connections are queued and the queue shut down by the listening thread only.
class ConnectionQueue : public httplib::TaskQueue {
public:
    ConnectionQueue(std::atomic<std::size_t>& connections, std::size_t workers)
        : connections_(connections), workers_(workers) {
        threads_.reserve(workers_);  // so that a thread that fails to start leaves the others where they are
        std::lock_guard lock(mutex_);
        while (threads_.size() < workers_ && startWorker()) {
        }
    }
    ConnectionQueue(const ConnectionQueue&) = delete;
    ConnectionQueue& operator=(const ConnectionQueue&) = delete;
    ~ConnectionQueue() override { shutdown(); }

    void enqueue(std::function<void()> task) override {
        ++connections_;
        {
            std::lock_guard lock(mutex_);
            if (threads_.size() < workers_) {
                startWorker();
            }
            if (!threads_.empty()) {
                tasks_.push_back(std::move(task));
                ready_.notify_one();
                return;
            }
        }
        serve(task);
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

private:
    /// Needs mutex_.
    bool startWorker() {
        try {
            threads_.emplace_back([this] { work(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    /// Serves connections until the queue is shut down and empty.
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            const std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            serve(task);
            lock.lock();
        }
    }

    static void serve(const std::function<void()>& task) {
        task();
        OPENSSL_thread_stop();
    }

    std::atomic<std::size_t>& connections_;
    const std::size_t workers_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;  // guarded by mutex_
    bool stopping_ = false;                    // guarded by mutex_
    std::vector<std::thread> threads_;         // changed under mutex_, by the listening thread only
};

/// httplib lets an idle keep-alive connection linger for its whole time-out after stop(). Ending the reading side of
/// every socket that the server accepted lets each connection finish what it is writing, and then close.
void endIdleConnections(int port) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.ss_family == AF_INET &&
            ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) == port) {
            ::shutdown(fd, SHUT_RD);
        }
    }
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

TlsIdentity TlsIdentity::fromFiles(const std::string& certificateChainPath, const std::string& privateKeyPath) {
    return {readFile(certificateChainPath), readFile(privateKeyPath)};
}

struct ScriptedHttpServer::State {
    std::unique_ptr<httplib::Server> server;
    bool tls = false;
    int port = 0;
    std::thread thread;
    std::atomic<std::size_t> connections{0};
    std::size_t workers = 16;  // one a connection: a kept-alive connection holds its worker until it ends

    mutable std::mutex mutex;
    std::condition_variable releasedOrStopping;
    std::map<std::pair<std::string, std::string>, Answer> answers;  // guarded by mutex
    Handler fallback;                                               // guarded by mutex
    std::vector<ReceivedRequest> requests;                          // guarded by mutex
    bool released = false;                                          // guarded by mutex
    bool stopping = false;                                          // guarded by mutex

    void start(int wantedPort = 0);
    void serve(const httplib::Request& request, httplib::Response& response);
    Answer script(const ReceivedRequest& request);
};

void ScriptedHttpServer::State::start(int wantedPort) {
    server->new_task_queue = [this] { return new ConnectionQueue(connections, workers); };
    // Like a production server, it keeps idle connections for a minute and for any number of requests, so that a
    // test decides when they end.
    server->set_keep_alive_timeout(60);
    server->set_keep_alive_max_count(std::numeric_limits<std::size_t>::max());
    // An answer goes out in more than one write (headers, then body); without this the body would wait for the
    // client's delayed acknowledgement of the headers, tens of milliseconds on every kept connection.
    server->set_tcp_nodelay(true);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        serve(request, response);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);
    // Said here rather than left to the library's default, since a server comes back on its port beside the socket
    // that held it meanwhile (holdLoopbackPort), which sets the same option.
    server->set_socket_options([](socket_t fd) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    });
    if (wantedPort == 0) {
        port = server->bind_to_any_port("127.0.0.1");
    } else if (waitUntil([this, wantedPort] { return server->bind_to_port("127.0.0.1", wantedPort); })) {
        // A server that comes back on its port may find it held by another program's socket, which took it while it
        // was nobody's (a client's on a busy machine, since the port came from the same range as theirs): it is
        // tried again until the port is free.
        port = wantedPort;
    }
    if (port <= 0) {
        throw std::runtime_error("the scripted server could not bind a loopback port");
    }
    thread = std::thread([this] { server->listen_after_bind(); });
    // stop() only reaches a server that is already listening.
    waitUntil([this] { return server->is_running(); });
}

Answer ScriptedHttpServer::State::script(const ReceivedRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
        for (const auto& method : {request.method, std::string("*")}) {
            if (auto found = answers.find({method, request.path}); found != answers.end()) {
                return found->second;
            }
        }
        handler = fallback;
    }
    // Called unlocked, so that a handler may read the server's record.
    if (handler) {
        return handler(request);
    }
    return Answer{.status = 404, .body = "no script for " + request.method + " " + request.path};
}

void ScriptedHttpServer::State::serve(const httplib::Request& request, httplib::Response& response) {
    ReceivedRequest received{request.method,
                             request.target,
                             request.path,
                             request.version,
                             HeaderList(request.headers.begin(), request.headers.end()),
                             request.body,
                             request.remote_addr,
                             request.remote_port,
                             tls};
    // httplib adds these itself; they did not come from the client.
    std::erase_if(received.headers, [](const auto& header) {
        return header.first == "REMOTE_ADDR" || header.first == "REMOTE_PORT" || header.first == "LOCAL_ADDR" ||
               header.first == "LOCAL_PORT";
    });
    Answer answer = script(received);
    if (answer.stall) {
        std::unique_lock lock(mutex);
        releasedOrStopping.wait(lock, [this] { return released || stopping; });
        if (!released) {
            // The server is ending: the answer is dropped, so the client never takes a half-sent one for the real one.
            response.set_content_provider(1, "text/plain",
                                          [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
    }
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        response.set_header(name, value);
    }
    if (!answer.cutAfter) {
        response.set_content(answer.body, answer.contentType);
        return;
    }
    const auto body = std::make_shared<std::string>(std::move(answer.body));
    const std::size_t cut = std::min(*answer.cutAfter, body->size());
    response.set_content_provider(body->size(), answer.contentType,
                                  [body, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      if (offset >= cut) {
                                          return false;  // aborts the answer and closes the connection
                                      }
                                      sink.write(body->data() + offset, std::min(length, cut - offset));
                                      return true;
                                  });
}

ScriptedHttpServer::ScriptedHttpServer() : state_(std::make_unique<State>()) {
    state_->server = std::make_unique<httplib::Server>();
    state_->start();
}

ScriptedHttpServer::ScriptedHttpServer(const TlsIdentity& identity) : ScriptedHttpServer(identity, 0) {}

ScriptedHttpServer::ScriptedHttpServer(const TlsIdentity& identity, int port, std::size_t workers)
    : state_(std::make_unique<State>()) {
    state_->tls = true;
    state_->workers = workers;
    state_->server =
        std::make_unique<httplib::SSLServer>([&identity](SSL_CTX& context) { return useIdentity(context, identity); });
    if (!state_->server->is_valid()) {
        throw std::runtime_error("the scripted HTTPS server cannot use the certificate and key given");
    }
    state_->start(port);
}

ScriptedHttpServer::~ScriptedHttpServer() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->releasedOrStopping.notify_all();
    state_->server->stop();
    endIdleConnections(state_->port);
    state_->thread.join();
}

void ScriptedHttpServer::answer(const std::string& method, const std::string& path, Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->answers[{method, path}] = std::move(answer);
}

void ScriptedHttpServer::fallback(Handler handler) {
    std::lock_guard lock(state_->mutex);
    state_->fallback = std::move(handler);
}

void ScriptedHttpServer::release() {
    {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
    }
    state_->releasedOrStopping.notify_all();
}

int ScriptedHttpServer::port() const {
    return state_->port;
}

bool ScriptedHttpServer::tls() const {
    return state_->tls;
}

std::string ScriptedHttpServer::url(const std::string& path) const {
    return url(state_->tls ? "localhost" : "127.0.0.1", path);
}

std::string ScriptedHttpServer::url(const std::string& host, const std::string& path) const {
    return std::string(state_->tls ? "https://" : "http://") + host + ":" + std::to_string(state_->port) + path;
}

std::vector<ReceivedRequest> ScriptedHttpServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t ScriptedHttpServer::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.size();
}

void ScriptedHttpServer::forgetRequests() {
    std::vector<ReceivedRequest> forgotten;
    std::lock_guard lock(state_->mutex);
    forgotten.swap(state_->requests);
}

std::size_t ScriptedHttpServer::connectionCount() const {
    return state_->connections.load();
}

}  // namespace vyn::test
