// The remote debug logger client: log entries go, in a compact binary framing,
// to a viewer on the local network found by DNS service discovery
// ("_remotelogger-ssl._tcp" in the browsable domains), over TLS.
//
// Each logger has a worker thread with its own run loop that browses, connects
// and sends; callers only build a message and insert it into the logger's
// queue, so logging never waits for the network. The default logger is made
// on first use and, once started, also captures the process's standard output
// and standard error: every line written there becomes an entry (tag "stdout"
// or "stderr"). Until a viewer is connected, entries wait in memory (at most
// 8 MiB; past that the oldest entries go).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "Foundation/NSFormatArg.h"

class NSData;
struct Logger;

// The options of a logger (62 by default: every bit but the first).
enum : uint32_t {
    kLoggerOption_LogToConsole = 0x01,               // print entries instead of sending them
    kLoggerOption_BufferLogsUntilConnection = 0x02,  // keep entries in memory until a viewer is connected
    kLoggerOption_BrowseBonjour = 0x04,              // browse for viewers
    kLoggerOption_BrowseOnlyLocalDomain = 0x08,      // browse "local." only
    kLoggerOption_UseSSL = 0x10,                     // connect with TLS
    kLoggerOption_CaptureSystemConsole = 0x20,       // capture standard output and standard error
};
inline constexpr uint32_t kLoggerDefaultOptions = 0x3e;

// The default logger, made on first use.
Logger* LoggerGetDefaultLogger();
// A new logger (the default one when there is none yet); loggers live as long as the process.
Logger* LoggerInit();
// Starts the logger's worker (once); nullptr means the default logger. Returns the logger.
Logger* LoggerStart(Logger* logger);

// One image entry on the default logger: the tag when not empty, the level when
// not 0, the width and height when both are not 0, and the bytes.
void LogImageData(std::string_view domain, int32_t level, int32_t width, int32_t height,
                  const std::shared_ptr<NSData>& data);
// One text entry (nullptr: the default logger).
void LogTextTo(Logger* logger, std::string_view domain, int32_t level, std::string_view text);
// One text entry formatted as NSString::stringWithFormat does.
template <typename... Args>
void LogMessageTo(Logger* logger, std::string_view domain, int32_t level, std::string_view format,
                  const Args&... args) {
    const NSFormatArg list[] = {NSFormatArg(args)..., NSFormatArg()};
    LogTextTo(logger, domain, level, NSFormatText(format, list, sizeof...(Args)));
}

// Waits once until the queue is emptied, when the logger is connected (or
// waitForConnection is set) and entries are queued; does nothing on the
// logger's worker thread. nullptr: the default logger (nothing when none exists).
void LoggerFlush(Logger* logger, bool waitForConnection);
// LoggerFlush without waiting for a connection on every logger (a process exit handler).
void LoggerFlushAllOnExit();
