// What the demo server programs share: reading a port argument and a data file,
// and serving until SIGINT or SIGTERM (or the end of standard input).
#pragma once

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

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

// The life of a demo server program once its arguments are read: blocks the
// termination signals before any server thread starts, makes the server with
// `make` (which may also fill it), prints its base URL followed by `suffix` on
// one line, serves until SIGINT or SIGTERM and stops it. A server that cannot
// start prints "<program>: <reason>" to standard error; the answer is the exit
// status.
template <class Make>
int serveUntilTerminated(const char* program, Make&& make, const char* suffix = "") {
    blockTerminationSignals();
    try {
        auto server = make();
        std::printf("%s%s\n", server->baseURL().c_str(), suffix);
        std::fflush(stdout);
        waitForTerminationSignal();
        server->stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", program, error.what());
        return 1;
    }
    return 0;
}
