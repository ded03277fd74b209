/*
 * Runs the server on one thread of its own: run() accepts, serve() carries that connection through
 * handshake and reading to its end, and record() cuts the bytes into messages. Test threads meet
 * it through the counts, lists and flags under mutex_; changed_ is signalled after they change,
 * which wakes the waitFor calls. To stop, the destructor sets stopping_ and then makes wakeFd_
 * readable, in that order, so that a poll which wakes finds the flag set. The eventfd is never
 * read, so it stays readable and ends later polls too.
 */
#include "LoggerViewer/LoggerViewer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "TestPKI/TestPKI.h"

namespace {

constexpr int kPollMilliseconds = 20;

// Waits until fd is readable or the viewer stops; false when it stops.
bool waitReadable(int fd, int wakeFd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && !fds[1].revents;
    }
}

}  // namespace

LoggerViewer::LoggerViewer() : LoggerViewer(Options()) {}

LoggerViewer::LoggerViewer(Options options) : options_(options), paused_(options.startPaused) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Set on the listening socket before listen(), since accepted sockets inherit the size and TCP
    // settles its window scale while connecting.
    if (options_.receiveBuffer > 0)
        setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &options_.receiveBuffer, sizeof options_.receiveBuffer);
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 8) != 0)
        throw std::runtime_error("LoggerViewer: cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    // The address was bound with port 0, so the kernel chose the port and getsockname() has to
    // tell it.
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    if (options_.tls) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (!context || SSL_CTX_use_certificate_chain_file(context, TestPKI::path("server.pem").c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, TestPKI::path("server-key.pem").c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("LoggerViewer: cannot load the test server certificate");
        context_ = context;
    }
    // Started last, because run() reads the descriptors and context_ without the lock.
    thread_ = std::thread([this] { run(); });
}

LoggerViewer::~LoggerViewer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    changed_.notify_all();
    // The thread uses both descriptors and fills heldOpen_ without the lock, so nothing is closed
    // before it has ended.
    thread_.join();
    for (int fd : heldOpen_) close(fd);
    close(listenFd_);
    close(wakeFd_);
    if (context_) SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

void LoggerViewer::run() {
    // OpenSSL writes to the socket without MSG_NOSIGNAL: a client that went away
    // must not end the test process. SIGPIPE stays blocked on this thread only.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        if (!waitReadable(listenFd_, wakeFd_)) return;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        bool misbehave;
        {
            std::lock_guard lock(mutex_);
            misbehave =
                options_.misbehaviour != Misbehaviour::None && (!options_.firstConnectionOnly || connections_ == 0);
            ++connections_;
            // record() appends to messages_.back(). That is the current connection's list because
            // the next accept waits until serve() returns. A refused or held connection keeps an
            // empty list.
            messages_.emplace_back();
        }
        changed_.notify_all();
        serve(fd, misbehave);
    }
}

void LoggerViewer::serve(int fd, bool misbehave) {
    const Misbehaviour how = misbehave ? options_.misbehaviour : Misbehaviour::None;
    if (how == Misbehaviour::NeverAnswer) {
        heldOpen_.push_back(fd);
        return;
    }
    if (how == Misbehaviour::RefuseHandshake) {
        close(fd);
        return;
    }
    SSL* ssl = nullptr;
    if (context_) {
        ssl = SSL_new(static_cast<SSL_CTX*>(context_));
        SSL_set_fd(ssl, fd);
        for (;;) {
            // Waiting before SSL_accept() lets the destructor interrupt a client that connects and
            // sends nothing. After a stop the read loop below sees stopping_ and releases ssl and
            // fd.
            if (!waitReadable(fd, wakeFd_)) break;
            const int rc = SSL_accept(ssl);
            if (rc == 1) break;
            if (SSL_get_error(ssl, rc) != SSL_ERROR_WANT_READ) {
                SSL_free(ssl);
                close(fd);
                return;
            }
        }
    }
    std::vector<uint8_t> pending;
    std::size_t received = 0;
    uint8_t buffer[4096];
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            while (paused_ && !stopping_) changed_.wait_for(lock, std::chrono::milliseconds(kPollMilliseconds));
            if (stopping_) break;
        }
        std::size_t want = sizeof buffer;
        if (how == Misbehaviour::CloseAfterBytes || how == Misbehaviour::ResetAfterBytes) {
            if (received >= options_.afterBytes) {
                if (how == Misbehaviour::ResetAfterBytes) {
                    // Lingering on with a time of 0 makes close() drop the connection with RST
                    // instead of FIN.
                    const linger abort{1, 0};
                    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                }
                break;
            }
            // Reads never pass the limit: with afterBytes 5000 a full first read takes 4096 bytes
            // and the next at most the 904 left. Under TLS the count is of decrypted bytes.
            want = std::min(want, options_.afterBytes - received);
        }
        // OpenSSL may hold decrypted bytes of a record larger than the buffer. poll() cannot see
        // them, so polling first could leave them unread until the peer sends more.
        if (!ssl || SSL_pending(ssl) == 0) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            if (poll(fds, 2, kPollMilliseconds) <= 0) continue;
            if (fds[1].revents) break;
        }
        const int n = ssl ? SSL_read(ssl, buffer, static_cast<int>(want))
                          : static_cast<int>(recv(fd, buffer, want, MSG_DONTWAIT));
        // Zero is the peer's close. WANT_READ means no application data is complete yet, so the
        // loop polls again; other TLS errors end the connection.
        if (n <= 0) {
            if (ssl && SSL_get_error(ssl, n) == SSL_ERROR_WANT_READ) continue;
            if (!ssl && n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            break;
        }
        received += static_cast<std::size_t>(n);
        record(pending, buffer, static_cast<std::size_t>(n));
    }
    if (ssl) SSL_free(ssl);
    close(fd);
}

// Adds the bytes to what earlier reads left in pending and moves whole messages out. With 00 00 00
// 02 41 42 00 00 the length is 2, so the first 6 bytes become a message and the last 2 wait for
// the rest of their header.
void LoggerViewer::record(std::vector<uint8_t>& pending, const uint8_t* bytes, std::size_t length) {
    pending.insert(pending.end(), bytes, bytes + length);
    std::lock_guard lock(mutex_);
    bytes_ += length;
    std::size_t at = 0;
    while (pending.size() - at >= 4) {
        const std::size_t n = std::size_t(pending[at]) << 24 | std::size_t(pending[at + 1]) << 16 |
                              std::size_t(pending[at + 2]) << 8 | pending[at + 3];
        if (pending.size() - at < 4 + n) break;
        messages_.back().emplace_back(pending.begin() + static_cast<long>(at),
                                      pending.begin() + static_cast<long>(at + 4 + n));
        at += 4 + n;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(at));
    // Signalled also when no message was completed, because waitForBytes() counts partial ones.
    changed_.notify_all();
}

std::vector<std::vector<uint8_t>> LoggerViewer::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<uint8_t>> all;
    for (const auto& connection : messages_) all.insert(all.end(), connection.begin(), connection.end());
    return all;
}

std::vector<std::vector<std::vector<uint8_t>>> LoggerViewer::messagesByConnection() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::size_t LoggerViewer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::size_t LoggerViewer::bytesReceived() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

void LoggerViewer::pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void LoggerViewer::resume() {
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    changed_.notify_all();
}

// The predicate is tested before the first wait, so a count already reached returns at once. It
// must not call messages() or the other locking accessors, which would lock mutex_ a second time.
bool LoggerViewer::waitUntil(const std::function<bool()>& predicate) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), predicate);
}

bool LoggerViewer::waitForMessages(std::size_t count) {
    return waitUntil([&] {
        std::size_t total = 0;
        for (const auto& connection : messages_) total += connection.size();
        return total >= count;
    });
}

bool LoggerViewer::waitForConnections(std::size_t count) {
    return waitUntil([&] { return connections_ >= count; });
}

bool LoggerViewer::waitForBytes(std::size_t count) {
    return waitUntil([&] { return bytes_ >= count; });
}
