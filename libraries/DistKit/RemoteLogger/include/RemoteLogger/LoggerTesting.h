// What tests need of a logger beyond the client's interface: a viewer host and
// port, a buffer file, a service type and name (no operation of the app sets
// them), options, a look at the queue, and stopping a logger that a test made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RemoteLogger/LoggerMessage.h"

struct Logger;

// The viewer's host and port (an empty host: none), and the buffer file (an
// empty path: none). Set before the start, the worker begins with them; set
// while it runs, they are handed to it and the settings source of their kind
// is signalled, so that the worker takes them over: a new host ends the
// connection and connects anew, a new buffer file is opened (while no viewer
// is connected) and takes the queue.
void LoggerSetViewerHostForTesting(Logger* logger, const std::string& host, uint16_t port);
void LoggerSetBufferFileForTesting(Logger* logger, const std::string& path);
// Before the logger starts: the options, and the service type browsed for and
// the name of the one viewer taken (empty: the default type, any viewer). False
// once started.
bool LoggerSetOptionsForTesting(Logger* logger, uint32_t options);
bool LoggerSetServiceForTesting(Logger* logger, const std::string& type, const std::string& name);
uint32_t LoggerOptionsForTesting(Logger* logger);
// The queued messages, front first.
std::vector<LoggerMessage> LoggerQueuedMessagesForTesting(Logger* logger);
// How many messages have been inserted into the logger's queue so far.
uint32_t LoggerEntryCountForTesting(Logger* logger);
// How many streams the worker has given up (closed by the viewer, failed, or
// still opening after a reconnect period); the retry is arranged when it changes.
uint32_t LoggerStreamsEndedForTesting(Logger* logger);
// Whether the worker is connected to a viewer now.
bool LoggerIsConnectedForTesting(Logger* logger);
// Ends the worker (quit), waits for it, and frees the logger (no longer the default one).
void LoggerStopForTesting(Logger* logger);
