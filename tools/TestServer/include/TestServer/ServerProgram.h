// What the demo server programs share: reading a port argument, and serving
// until SIGINT or SIGTERM.
#pragma once

#include <optional>
#include <string>

// Blocks SIGINT and SIGTERM in the calling thread. Call it before any server
// thread starts, so that every thread inherits the mask and the signals wait
// for waitForTerminationSignal().
void blockTerminationSignals();
// Waits until SIGINT or SIGTERM arrives (after blockTerminationSignals()).
void waitForTerminationSignal();

// A port number from "0" to "65535"; nullopt for anything else.
std::optional<int> serverPortArgument(const std::string& text);
