// The server library's plain or TLS server, serving each accepted connection
// through a ServerConnection, which reads every request line itself first.
//
//     LineReadingServer<httplib::Server> plain;
//     LineReadingServer<httplib::SSLServer> secure(setUpContext);
#pragma once

#include <httplib.h>

#include <chrono>
#include <type_traits>

#include "ServerConnection.h"

template <class Library>
class LineReadingServer : public Library {
public:
    using Library::Library;

private:
    // Called by the library's accept loop, on a worker, for each accepted connection.
    bool process_and_close_socket(socket_t socket) override {
        using std::chrono::seconds, std::chrono::microseconds;
        ServerConnection::Settings settings;
        settings.keepAliveMaxCount = this->keep_alive_max_count_;
        settings.keepAliveTimeout = seconds(this->keep_alive_timeout_sec_);
        settings.readTimeout = seconds(this->read_timeout_sec_) + microseconds(this->read_timeout_usec_);
        settings.writeTimeout = seconds(this->write_timeout_sec_) + microseconds(this->write_timeout_usec_);
        SSL_CTX* tlsContext = nullptr;
        if constexpr (std::is_base_of_v<httplib::SSLServer, Library>) tlsContext = this->ssl_context();
        return ServerConnection::serveSocket(
            socket, tlsContext, settings, [this] { return this->svr_sock_ != INVALID_SOCKET; },
            [this](httplib::Stream& stream, bool closeConnection, bool& peerCloses,
                   const std::function<void(httplib::Request&)>& setUp) {
                return this->process_request(stream, closeConnection, peerCloses, setUp);
            });
    }
};
