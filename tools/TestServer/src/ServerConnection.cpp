#include "ServerConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "TestServer/RequestLine.h"

namespace {

using Clock = std::chrono::steady_clock;

int milliseconds(std::chrono::microseconds limit) {
    auto count = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
    return static_cast<int>(std::clamp<long long>(count, 0, INT_MAX));
}

void setBlocking(int socket, bool blocking) {
    int flags = fcntl(socket, F_GETFL, 0);
    fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// The TLS handshake on a new connection, within `limit`; nullptr when it fails.
SSL* acceptTLS(int socket, SSL_CTX* context, std::chrono::microseconds limit) {
    SSL* ssl = SSL_new(context);
    if (!ssl) return nullptr;
    if (SSL_set_fd(ssl, socket) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    setBlocking(socket, false);
    const auto deadline = Clock::now() + limit;
    bool accepted = false;
    while (true) {
        int result = SSL_accept(ssl);
        if (result == 1) {
            accepted = true;
            break;
        }
        int error = SSL_get_error(ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) break;
        pollfd watched{socket, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0 || poll(&watched, 1, milliseconds(left)) <= 0) break;
    }
    setBlocking(socket, true);
    if (accepted) return ssl;
    SSL_free(ssl);
    return nullptr;
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 414:
            return "URI Too Long";
        default:
            return "Bad Request";
    }
}

void addressText(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

bool ServerConnection::serveSocket(int socket, SSL_CTX* tlsContext, const Settings& settings,
                                   const std::function<bool()>& serving, const ProcessRequest& process) {
    bool inOrder = false;
    if (!tlsContext) {
        inOrder = ServerConnection(socket, nullptr, settings).serve(serving, process);
    } else if (SSL* ssl = acceptTLS(socket, tlsContext, settings.readTimeout)) {
        inOrder = ServerConnection(socket, ssl, settings).serve(serving, process);
        if (inOrder) SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return inOrder;
}

ServerConnection::ServerConnection(int socket, SSL* ssl, const Settings& settings)
    : socket_(socket), ssl_(ssl), settings_(settings) {}

bool ServerConnection::serve(const std::function<bool()>& serving, const ProcessRequest& process) {
    for (std::size_t left = settings_.keepAliveMaxCount; left > 0; --left) {
        if (!serving() || !waitForRequest(serving)) return true;
        std::string text;
        if (!readRequestLine(text)) return true;  // the peer closed the connection between requests
        RequestLine line = RequestLine::parse(text);
        if (!line.valid()) {
            refuse(line.errorStatus, line.error);
            return false;
        }
        // The library reads the line again from the buffer; it would refuse a second "?".
        const bool escaped = line.hasQuestionMarkInQuery();
        buffer_.replace(0, offset_, escaped ? line.withEscapedQuery() : text);
        offset_ = 0;
        bool peerCloses = false;
        auto setUp = [&](httplib::Request& request) {
            if (ssl_) request.ssl = ssl_;
            if (escaped) request.target = line.target;
        };
        if (!process(*this, left == 1, peerCloses, setUp) || peerCloses) return false;
    }
    return true;
}

bool ServerConnection::waitForRequest(const std::function<bool()>& serving) const {
    const auto deadline = Clock::now() + settings_.keepAliveTimeout;
    const auto slice = std::chrono::milliseconds(10);
    while (!buffered()) {
        if (waitFor(POLLIN, slice)) return true;
        if (!serving() || Clock::now() >= deadline) return false;
    }
    return true;
}

// Takes the next line (up to and with its LF) from the connection; a line that grows past the
// longest one accepted is cut there (and refused as too long). False when the peer closed the
// connection, or it failed, before a byte of the line.
bool ServerConnection::readRequestLine(std::string& line) {
    std::size_t searched = 0;  // bytes after offset_ known to hold no LF
    while (true) {
        const std::size_t limit = RequestLine::kMaxLength + 1;
        const auto end = buffer_.find('\n', offset_ + searched);
        if (end != std::string::npos || buffer_.size() - offset_ >= limit) {
            const std::size_t length = std::min(end == std::string::npos ? limit : end + 1 - offset_, limit);
            line = buffer_.substr(offset_, length);
            offset_ += length;
            return true;
        }
        searched = buffer_.size() - offset_;
        if (fill() <= 0) {
            line = buffer_.substr(offset_);
            offset_ = buffer_.size();
            return !line.empty();
        }
    }
}

// Answers a request whose line was refused and ends the connection, reading what the peer still
// sends for a moment so that closing does not reset the connection before the answer is read.
void ServerConnection::refuse(int status, const std::string& reason) {
    const std::string body = reason + "\n";
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                               "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body;
    // Written even to a peer that has already closed its end: it may still read.
    for (std::size_t sent = 0; sent < answer.size();) {
        if (!waitFor(POLLOUT, settings_.writeTimeout)) return;
        ssize_t count = send(answer.data() + sent, answer.size() - sent);
        if (count <= 0) return;
        sent += static_cast<std::size_t>(count);
    }
    if (ssl_) SSL_shutdown(ssl_);
    ::shutdown(socket_, SHUT_WR);
    char discarded[16384];
    for (std::size_t drained = 0; drained < (1u << 20) && waitFor(POLLIN, std::chrono::seconds(1));) {
        ssize_t count = recv(socket_, discarded, sizeof discarded, MSG_DONTWAIT);
        if (count <= 0) return;
        drained += static_cast<std::size_t>(count);
    }
}

bool ServerConnection::waitFor(short events, std::chrono::microseconds limit) const {
    pollfd watched{socket_, events, 0};
    return poll(&watched, 1, milliseconds(limit)) > 0;
}

bool ServerConnection::buffered() const { return offset_ < buffer_.size() || (ssl_ && SSL_pending(ssl_) > 0); }

// Reads what the peer has sent into the buffer, waiting up to the read time-out: the count
// read, 0 at the end of the connection, -1 on a failure or time-out.
ssize_t ServerConnection::fill() {
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    }
    if (!(ssl_ && SSL_pending(ssl_) > 0) && !waitFor(POLLIN, settings_.readTimeout)) return -1;
    char piece[16384];
    ssize_t count;
    if (ssl_) {
        int result = SSL_read(ssl_, piece, sizeof piece);
        count = result > 0 ? result : (SSL_get_error(ssl_, result) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
    } else {
        count = recv(socket_, piece, sizeof piece, 0);
    }
    if (count > 0) buffer_.append(piece, static_cast<std::size_t>(count));
    return count;
}

bool ServerConnection::is_readable() const { return buffered() || waitFor(POLLIN, settings_.readTimeout); }

bool ServerConnection::is_writable() const {
    if (!waitFor(POLLOUT, settings_.writeTimeout)) return false;
    // A peer that has closed its end takes no more: the end of the connection is waiting to be read.
    pollfd watched{socket_, POLLIN, 0};
    int ready = poll(&watched, 1, 0);
    if (ready == 0) return true;
    char next;
    return ready > 0 && recv(socket_, &next, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

ssize_t ServerConnection::read(char* ptr, size_t size) {
    if (offset_ == buffer_.size()) {
        ssize_t count = fill();
        if (count <= 0) return count;
    }
    std::size_t taken = std::min(size, buffer_.size() - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, taken);
    offset_ += taken;
    return static_cast<ssize_t>(taken);
}

ssize_t ServerConnection::write(const char* ptr, size_t size) { return is_writable() ? send(ptr, size) : -1; }

ssize_t ServerConnection::send(const char* ptr, size_t size) {
    if (ssl_) {
        int result = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
        return result > 0 ? result : -1;
    }
    return ::send(socket_, ptr, size, MSG_NOSIGNAL);
}

void ServerConnection::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressText(address, ip, port);
}

void ServerConnection::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressText(address, ip, port);
}
