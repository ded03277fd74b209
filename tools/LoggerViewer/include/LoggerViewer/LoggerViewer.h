// A logger viewer for tests: a server on a free port of 127.0.0.1 (TLS with the
// test PKI's "server" certificate, or plain TCP) that accepts one connection at
// a time, reads the framing (4-byte big-endian length, then the message) and
// records every whole message. It can misbehave on purpose: read slowly (a
// small receive buffer, reading paused until resumed), close or reset the
// connection after a number of bytes, refuse the TLS handshake, or accept and
// never answer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class LoggerViewer {
public:
    enum class Misbehaviour {
        None,
        CloseAfterBytes,  // closes the connection once `afterBytes` bytes have arrived
        ResetAfterBytes,  // resets it (RST) once `afterBytes` bytes have arrived
        RefuseHandshake,  // closes every connection before the TLS handshake
        NeverAnswer,      // accepts and never reads or answers
    };
    struct Options {
        bool tls = true;
        int receiveBuffer = 0;  // SO_RCVBUF of accepted connections; 0 keeps the system's
        bool startPaused = false;
        Misbehaviour misbehaviour = Misbehaviour::None;
        std::size_t afterBytes = 0;
        // Misbehaves on the first connection only; later connections behave.
        bool firstConnectionOnly = true;
    };

    LoggerViewer();
    explicit LoggerViewer(Options options);
    ~LoggerViewer();
    LoggerViewer(const LoggerViewer&) = delete;
    LoggerViewer& operator=(const LoggerViewer&) = delete;

    uint16_t port() const { return port_; }

    // Whole messages received so far (framing included), in order of arrival.
    std::vector<std::vector<uint8_t>> messages() const;
    // The messages of each connection, one list per accepted connection.
    std::vector<std::vector<std::vector<uint8_t>>> messagesByConnection() const;
    std::size_t connections() const;
    std::size_t bytesReceived() const;

    // Reading paused (the peer's writes fill the buffers) and resumed.
    void pause();
    void resume();

    // Wait (30 s at most) until so many messages, connections or bytes have
    // come; false when the time ran out.
    bool waitForMessages(std::size_t count);
    bool waitForConnections(std::size_t count);
    bool waitForBytes(std::size_t count);

private:
    // The predicate runs under the viewer's lock after every change.
    bool waitUntil(const std::function<bool()>& predicate);
    void run();
    void serve(int fd, bool misbehave);
    void record(std::vector<uint8_t>& pending, const uint8_t* bytes, std::size_t length);

    Options options_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    void* context_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<std::vector<uint8_t>>> messages_;
    std::size_t connections_ = 0;
    std::size_t bytes_ = 0;
    bool paused_ = false;
    bool stopping_ = false;
    std::vector<int> heldOpen_;
    std::thread thread_;
};
