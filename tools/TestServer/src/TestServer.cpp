#include "TestServer/TestServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <zlib.h>

#include <strings.h>
#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "LineReadingServer.h"
#include "OnDemandThreadPool.h"
#include "TestPKI/TestPKI.h"

namespace {

bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string gzipped(const std::string& text) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The body decoded with windowBits (31 gzip, 15 zlib, -15 raw deflate); nullopt when it does not decode.
std::optional<std::string> inflated(const std::string& body, int windowBits) {
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    std::string out;
    char buffer[16384];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
        if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

std::string decodedBody(const std::string& body, const std::string& encoding) {
    if (sameName(encoding, "gzip") || sameName(encoding, "x-gzip")) return inflated(body, 31).value_or(body);
    if (sameName(encoding, "deflate")) {
        if (auto zlib = inflated(body, 15)) return *zlib;
        return inflated(body, -15).value_or(body);
    }
    return body;
}

// The descriptors this process has open, from /proc/self/fd: far fewer than
// the numbers up to the descriptor limit (tens of thousands), which probing one
// by one would cost a system call each.
std::vector<int> openDescriptors() {
    std::vector<int> descriptors;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        int fd = 0;
        auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (failure == std::errc() && end == name.data() + name.size()) descriptors.push_back(fd);
    }
    return descriptors;
}

// Calls `action` with each connected IPv4 socket of this process whose local
// port is `localPort` (and whose peer's port is `remotePort`, when not 0).
template <class Action>
void forEachConnection(int localPort, int remotePort, Action action) {
    for (int fd : openDescriptors()) {
        sockaddr_storage local{}, remote{};
        socklen_t localLength = sizeof local, remoteLength = sizeof remote;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
        if (local.ss_family != AF_INET || ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) != localPort)
            continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0) continue;
        if (remotePort && ntohs(reinterpret_cast<sockaddr_in*>(&remote)->sin_port) != remotePort) continue;
        action(fd);
    }
}

// Resets the TCP connection between the two ports: dissolving the association
// (connect to AF_UNSPEC) sends a reset at once, before the server library ends
// the connection in order.
void resetConnection(int localPort, int remotePort) {
    forEachConnection(localPort, remotePort, [](int fd) {
        sockaddr none{};
        none.sa_family = AF_UNSPEC;
        connect(fd, &none, sizeof none);
    });
}

// How often a silent answer looks whether its client went away.
constexpr auto kClientCheckInterval = std::chrono::milliseconds(200);

// Whether the client of the connection between the two ports has closed its end
// or reset it. A TLS client's closing alert may wait unread before its end of
// stream, so the end is asked of the socket (POLLRDHUP), not read.
bool clientWentAway(int localPort, int remotePort) {
    bool gone = false, found = false;
    forEachConnection(localPort, remotePort, [&](int fd) {
        found = true;
        pollfd watched{fd, POLLRDHUP, 0};
        if (poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR))) gone = true;
    });
    return gone || !found;
}

// Shuts down every accepted connection of the server listening on `port`.
void closeConnectionsTo(int port) {
    forEachConnection(port, 0, [](int fd) { shutdown(fd, SHUT_RDWR); });
}

// The headers that the server library would act on itself (decompressing the
// request body, compressing the answer, parsing form bodies instead of keeping
// them, serving ranges): taken out of the request before its body is read and
// put back into the log, so every body is logged as sent and every answer is
// exactly the scripted one.
thread_local TestHeaders stashedHeaders;

// The RFC 2253 text of a certificate's subject.
std::string subjectText(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(bio, X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
}

using CertificateFilter = std::function<bool(const std::string&)>;

// Verification of a client certificate: after OpenSSL's own checks, the
// server's filter (kept as the TLS context's application data) may refuse the
// client's own certificate.
int verifyClientCertificate(int verified, X509_STORE_CTX* store) {
    if (!verified || X509_STORE_CTX_get_error_depth(store) != 0) return verified;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* filter = ssl ? static_cast<const CertificateFilter*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    if (!filter || !*filter || (*filter)(subjectText(X509_STORE_CTX_get_current_cert(store)))) return 1;
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}
const char* const kStashed[] = {"Content-Encoding", "Accept-Encoding", "Content-Type"};

// OpenSSL 3.0 fills a certificate's cache of decoded extensions on first use, under the
// certificate's lock, but later checks read it without the lock. Handshakes on the server's
// worker threads share the context's certificates (its own chain and the authority that signs
// client certificates), so the caches are filled here, on one thread, before any handshake.
void fillCertificateCaches(SSL_CTX& context) {
    if (X509* own = SSL_CTX_get0_certificate(&context)) X509_check_purpose(own, -1, 0);
    STACK_OF(X509)* chain = nullptr;
    if (SSL_CTX_get0_chain_certs(&context, &chain) == 1 && chain)
        for (int i = 0; i < sk_X509_num(chain); ++i) X509_check_purpose(sk_X509_value(chain, i), -1, 0);
    if (X509_STORE* store = SSL_CTX_get_cert_store(&context)) {
        STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
        for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i)
            if (X509* certificate = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i)))
                X509_check_purpose(certificate, -1, 0);
    }
}

}  // namespace

std::string TestRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return {};
}

bool TestRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& field) { return sameName(field.first, name); });
}

struct TestServer::State {
    Options options;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    std::map<std::string, TestAnswer> answers;
    std::map<std::string, TestRoute> routes;
    TestRoute fallback;
    TestRequestObserver observer;
    std::map<std::string, unsigned long> releases;  // how often each path was released
    std::map<std::string, std::size_t> stalls;      // answers of each path that reached their stall
    std::vector<TestRequest> log;

    void handle(const httplib::Request& request, httplib::Response& response);
    TestRequest record(const httplib::Request& request);
    TestAnswer answerFor(const TestRequest& request);
    // Waits until `done` holds or the server stops; false when it stopped.
    template <class Done>
    bool waitUntil(std::unique_lock<std::mutex>& lock, Done done) {
        changed.wait(lock, [&] { return stopping || done(); });
        return !stopping;
    }
};

TestRequest TestServer::State::record(const httplib::Request& request) {
    TestRequest logged;
    logged.method = request.method;
    logged.target = request.target;
    logged.path = request.path;
    for (const auto& [name, value] : request.headers)
        if (!sameName(name, "REMOTE_ADDR") && !sameName(name, "REMOTE_PORT") && !sameName(name, "LOCAL_ADDR") &&
            !sameName(name, "LOCAL_PORT"))
            logged.headers.emplace_back(name, value);
    logged.headers.insert(logged.headers.end(), stashedHeaders.begin(), stashedHeaders.end());
    logged.body = request.body;
    logged.inflatedBody = decodedBody(request.body, logged.header("Content-Encoding"));
    if (request.ssl) {
        if (X509* certificate = SSL_get0_peer_certificate(request.ssl))
            logged.clientCertificateSubject = subjectText(certificate);
    }
    return logged;
}

TestAnswer TestServer::State::answerFor(const TestRequest& request) {
    TestRoute route;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto found = answers.find(request.path); found != answers.end()) return found->second;
        if (auto found = routes.find(request.path); found != routes.end())
            route = found->second;
        else
            route = fallback;
    }
    if (route) return route(request);
    return TestAnswer().withStatus(404).withHeader("Content-Type", "text/plain").withBody("not found");
}

void TestServer::State::handle(const httplib::Request& request, httplib::Response& response) {
    TestRequest logged = record(request);
    unsigned long released;  // releases of the path before this request arrived
    TestRequestObserver observe;
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(logged);
        released = releases[logged.path];
        observe = observer;
    }
    changed.notify_all();
    // Outside the lock: the observer may ask the server for anything.
    if (observe) observe(logged);
    TestAnswer answer = answerFor(logged);

    if (answer.hold) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!waitUntil(lock, [&] { return releases[logged.path] != released; })) {
            response.status = 503;
            return;
        }
    }
    if (answer.delay > 0) {
        std::unique_lock<std::mutex> lock(mutex);
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(answer.delay);
        changed.wait_until(lock, until, [&] { return stopping; });
    }
    if (answer.silence > 0) {
        std::unique_lock<std::mutex> lock(mutex);
        ++stalls[logged.path];
        changed.notify_all();
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(answer.silence));
        // The client's going away wakes nobody: look for it a few times a second.
        while (!stopping && std::chrono::steady_clock::now() < until) {
            changed.wait_until(lock,
                               std::min<std::chrono::steady_clock::time_point>(
                                   until, std::chrono::steady_clock::now() + kClientCheckInterval),
                               [&] { return stopping; });
            lock.unlock();
            const bool gone = clientWentAway(request.local_port, request.remote_port);
            lock.lock();
            if (gone) break;
        }
    }
    if (answer.closeBeforeAnswer) {
        // The library's writes that follow find the connection gone and send nothing.
        resetConnection(request.local_port, request.remote_port);
        return;
    }

    response.status = answer.status;
    if (!answer.redirectTo.empty()) {
        if (answer.status < 300 || answer.status > 399) response.status = 302;
        response.headers.emplace("Location", answer.redirectTo);
    }
    std::string contentType;
    for (const auto& [name, value] : answer.headers) {
        if (sameName(name, "Content-Type"))
            contentType = value;  // set once below, with the body or without one
        else
            response.headers.emplace(name, value);
    }

    auto body = std::make_shared<std::string>(answer.body);
    std::size_t length = body->size();
    if (answer.size > 0 && !body->empty()) {
        length = answer.size;
    } else if (answer.gzip) {
        *body = gzipped(*body);
        length = body->size();
        response.headers.emplace("Content-Encoding", "gzip");
    }
    if (length == 0 && answer.stallAfter == TestAnswer::kNever && answer.resetAfter == TestAnswer::kNever) {
        if (!contentType.empty()) response.headers.emplace("Content-Type", contentType);
        return;
    }

    // Every body is streamed by a provider, so that stalls and resets can happen at a given byte.
    auto self = this;
    int localPort = request.local_port, remotePort = request.remote_port;
    std::size_t stallAfter = answer.stallAfter, resetAfter = answer.resetAfter;
    std::string path = logged.path;
    auto produce = [self, body, length, stallAfter, resetAfter, localPort, remotePort, path](
                       std::size_t offset, httplib::DataSink& sink) -> bool {
        std::size_t limit = std::min({length, stallAfter, resetAfter});
        if (offset >= limit) {
            if (offset >= length) {
                sink.done();
                return true;
            }
            if (offset == resetAfter) {
                resetConnection(localPort, remotePort);
                return false;
            }
            std::unique_lock<std::mutex> lock(self->mutex);
            ++self->stalls[path];
            self->changed.notify_all();
            self->changed.wait(lock, [&] { return self->stopping; });
            return false;
        }
        std::size_t piece = std::min<std::size_t>(limit - offset, 16384);
        std::string bytes(piece, '\0');
        for (std::size_t i = 0; i < piece; ++i) bytes[i] = (*body)[(offset + i) % body->size()];
        return sink.write(bytes.data(), bytes.size());
    };
    if (answer.chunked) {
        response.set_chunked_content_provider(
            contentType, [produce](std::size_t offset, httplib::DataSink& sink) { return produce(offset, sink); });
    } else {
        response.set_content_provider(
            length, contentType,
            [produce](std::size_t offset, std::size_t, httplib::DataSink& sink) { return produce(offset, sink); });
    }
    if (contentType.empty()) response.headers.erase("Content-Type");
}

TestServer::TestServer() : TestServer(Options{}) {}

TestServer::TestServer(Options options) : state_(std::make_shared<State>()) {
    state_->options = options;
    if (options.tls) {
        const std::string folder = options.pkiFolder.empty() ? TestPKI::folder() : options.pkiFolder;
        const std::string certificate = folder + "/" + options.certificate + ".pem";
        const std::string key = folder + "/" + options.certificate + "-key.pem";
        const CertificateFilter* filter = &state_->options.acceptClientCertificate;
        state_->server = std::make_unique<LineReadingServer<httplib::SSLServer>>([=](SSL_CTX& context) {
            SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
            if (options.maxTLSVersion) SSL_CTX_set_max_proto_version(&context, options.maxTLSVersion);
            if (SSL_CTX_use_certificate_chain_file(&context, certificate.c_str()) != 1 ||
                SSL_CTX_use_PrivateKey_file(&context, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
                SSL_CTX_check_private_key(&context) != 1)
                return false;
            if (options.clientCertificates != TestClientCertificates::None) {
                const std::string authority = folder + "/ca.pem";
                if (SSL_CTX_load_verify_locations(&context, authority.c_str(), nullptr) != 1) return false;
                SSL_CTX_set_client_CA_list(&context, SSL_load_client_CA_file(authority.c_str()));
                int mode = SSL_VERIFY_PEER;
                if (options.clientCertificates == TestClientCertificates::Required)
                    mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
                SSL_CTX_set_app_data(&context, const_cast<CertificateFilter*>(filter));
                SSL_CTX_set_verify(&context, mode, verifyClientCertificate);
            }
            fillCertificateCaches(context);
            return true;
        });
    } else {
        state_->server = std::make_unique<LineReadingServer<httplib::Server>>();
    }
    auto& server = *state_->server;
    if (!server.is_valid()) throw std::runtime_error("TestServer: the TLS set-up failed");
    server.new_task_queue = [] { return new OnDemandThreadPool(16); };
    server.set_keep_alive_max_count(100);
    server.set_tcp_nodelay(true);  // headers and body go out in separate writes
    // cpp-httplib's default, SO_REUSEPORT, would let a second server share a chosen port unnoticed.
    server.set_socket_options([](int socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_pre_routing_handler([](const httplib::Request& constRequest, httplib::Response&) {
        // The request object is the server's own, not a constant: the handler may reshape it.
        auto& request = const_cast<httplib::Request&>(constRequest);
        stashedHeaders.clear();
        for (const char* name : kStashed) {
            auto range = request.headers.equal_range(name);
            for (auto it = range.first; it != range.second; ++it) stashedHeaders.emplace_back(it->first, it->second);
            request.headers.erase(name);
        }
        request.ranges.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto handler = [state = state_.get()](const httplib::Request& request, httplib::Response& response) {
        state->handle(request, response);
    };
    const char* everything = ".*";
    server.Get(everything, handler);
    server.Post(everything, handler);
    server.Put(everything, handler);
    server.Patch(everything, handler);
    server.Delete(everything, handler);
    server.Options(everything, handler);
    if (options.port > 0)
        state_->port = server.bind_to_port("127.0.0.1", options.port) ? options.port : -1;
    else
        state_->port = server.bind_to_any_port("127.0.0.1");
    if (state_->port <= 0) throw std::runtime_error("TestServer: cannot listen on 127.0.0.1");
    state_->thread = std::thread([state = state_] { state->server->listen_after_bind(); });
    // Stopping works only once the accept loop runs; it starts at once.
    while (!state_->server->is_running()) std::this_thread::yield();
}

TestServer::~TestServer() { stop(); }

void TestServer::stop() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->stopping) return;
        state_->stopping = true;
    }
    state_->changed.notify_all();
    state_->server->stop();
    // Connections kept alive would hold their workers until their idle time-out: end them now.
    closeConnectionsTo(state_->port);
    if (state_->thread.joinable()) state_->thread.join();
}

int TestServer::port() const { return state_->port; }

std::string TestServer::baseURL() const {
    return std::string(state_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(state_->port);
}

std::string TestServer::url(const std::string& pathAndQuery) const { return baseURL() + pathAndQuery; }

void TestServer::answer(const std::string& path, TestAnswer answer) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->routes.erase(path);
    state_->answers[path] = std::move(answer);
}

void TestServer::route(const std::string& path, TestRoute route) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->answers.erase(path);
    state_->routes[path] = std::move(route);
}

void TestServer::setFallback(TestRoute route) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fallback = std::move(route);
}

void TestServer::release(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        ++state_->releases[path];
    }
    state_->changed.notify_all();
}

std::vector<TestRequest> TestServer::requests() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->log;
}

std::size_t TestServer::requestCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->log.size();
}

std::optional<TestRequest> TestServer::waitForRequest(std::size_t number, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (number == 0) return std::nullopt;
    if (!state_->changed.wait_for(lock, limit, [&] { return state_->log.size() >= number; })) return std::nullopt;
    return state_->log[number - 1];
}

bool TestServer::waitUntilStalled(const std::string& path, std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] {
        auto found = state_->stalls.find(path);
        return found != state_->stalls.end() && found->second >= count;
    });
}

void TestServer::setRequestObserver(TestRequestObserver observer) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->observer = std::move(observer);
}

void TestServer::clearRequests() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->log.clear();
}
