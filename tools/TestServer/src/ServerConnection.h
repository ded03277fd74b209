// One accepted connection of the test server, plain or TLS, as the server
// library's stream. The connection reads each request line itself (see
// RequestLine) before the library reads the rest of the request: a line that
// is not well formed is answered here with its status and reason, and a query
// that holds a "?" of its own reaches the library in a form it accepts, while
// the request keeps its target as sent.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

class ServerConnection : public httplib::Stream {
public:
    struct Settings {
        std::size_t keepAliveMaxCount = 5;  // requests served on one connection
        std::chrono::microseconds keepAliveTimeout{std::chrono::seconds(5)};
        std::chrono::microseconds readTimeout{std::chrono::seconds(5)};
        std::chrono::microseconds writeTimeout{std::chrono::seconds(5)};
    };
    // The library's reading and answering of one request, whose line is already checked:
    // (stream, close the connection after it, set when the peer asked to close, set-up of the request).
    using ProcessRequest =
        std::function<bool(httplib::Stream&, bool, bool&, const std::function<void(httplib::Request&)>&)>;

    // Serves the requests on an accepted socket (after a TLS handshake when `tlsContext` is
    // set) until the peer, the server or the keep-alive limits end it, then closes the socket.
    // `serving` tells whether the server still runs. False when the connection ended in error.
    static bool serveSocket(int socket, SSL_CTX* tlsContext, const Settings& settings,
                            const std::function<bool()>& serving, const ProcessRequest& process);

    ServerConnection(int socket, SSL* ssl, const Settings& settings);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    int socket() const override { return socket_; }

private:
    bool serve(const std::function<bool()>& serving, const ProcessRequest& process);
    bool waitForRequest(const std::function<bool()>& serving) const;
    bool readRequestLine(std::string& line);
    void refuse(int status, const std::string& reason);
    bool waitFor(short events, std::chrono::microseconds limit) const;
    ssize_t fill();
    // Writes what the connection takes of `size` bytes at once: the count, -1 on a failure.
    ssize_t send(const char* ptr, size_t size);
    bool buffered() const;

    int socket_;
    SSL* ssl_;
    Settings settings_;
    std::string buffer_;  // read from the peer and not yet taken, from offset_ on
    std::size_t offset_ = 0;
};
