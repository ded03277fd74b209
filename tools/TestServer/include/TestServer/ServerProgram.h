// What the demo server programs share: reading a port argument and a data file,
// and serving until SIGINT or SIGTERM (or the end of standard input). Their
// command lines are read with ServerProgramOptions.
#pragma once

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// Blocks SIGINT and SIGTERM in the calling thread. Call it before any server
// thread starts, so that every thread inherits the mask and the signals wait
// for waitForTerminationSignal().
void blockTerminationSignals();
// Waits until SIGINT or SIGTERM arrives (after blockTerminationSignals()).
void waitForTerminationSignal();
// Waits until SIGINT or SIGTERM arrives or standard input ends (end of file, or
// a descriptor that cannot be read), after blockTerminationSignals(); what is
// read from standard input meanwhile is dropped. A program whose parent holds
// its input so ends with the parent.
void waitForTerminationOrEndOfInput();

// A port number from "0" to "65535"; nullopt for anything else.
std::optional<int> serverPortArgument(const std::string& text);

// The bytes of a file a server is given (a catalogue, a document to serve); throws
// std::runtime_error "cannot read <file>" when it cannot be read.
std::string serverFileText(const std::string& file);

// How long a demo server program serves.
enum class ServeUntil {
    TerminationSignal,        // SIGINT or SIGTERM
    TerminationOrEndOfInput,  // either, or the end of standard input
};

// Ignores SIGPIPE, so that a client that goes away in the middle of an answer
// (a TLS write to a closed connection) does not end the program.
void ignoreBrokenPipes();

// The life of a demo server program once its arguments are read: ignores
// SIGPIPE and blocks the termination signals before any server thread starts,
// makes the server with `make` (which may also fill it; anything with
// stop()), lets `announce` print what the program's caller reads from its
// standard output (flushed after it), serves `until` and stops the server. A
// server that cannot start (an exception from `make` or `announce`) prints
// "<program>: <reason>" to standard error; the answer is the exit status, 1
// for that, else 0.
template <class Make, class Announce>
int serveProgram(const char* program, Make&& make, Announce&& announce,
                 ServeUntil until = ServeUntil::TerminationSignal) {
    ignoreBrokenPipes();
    blockTerminationSignals();
    try {
        auto server = make();
        announce(*server);
        std::fflush(stdout);
        if (until == ServeUntil::TerminationSignal) {
            waitForTerminationSignal();
        } else {
            waitForTerminationOrEndOfInput();
        }
        server->stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", program, error.what());
        return 1;
    }
    return 0;
}

// serveProgram for a single server that announces its base URL followed by
// `suffix` on one line and serves until SIGINT or SIGTERM.
template <class Make>
int serveUntilTerminated(const char* program, Make&& make, const char* suffix = "") {
    return serveProgram(program, std::forward<Make>(make),
                        [suffix](auto& server) { std::printf("%s%s\n", server.baseURL().c_str(), suffix); });
}
