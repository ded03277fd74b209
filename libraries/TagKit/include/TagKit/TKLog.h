// The tag manager's logging: one replaceable logger behind the class
// operations of TKLog, and the default logger that writes console lines.
#pragma once

#include <atomic>
#include <memory>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

// Levels: a kind of message is shown when the level is at or below the kind's
// value (0 verbose, 1 debug, 2 info, 3 warning, 4 error, 5 none).
enum TKLogLevel : int {
    kTKLogLevelVerbose = 0,
    kTKLogLevelDebug = 1,
    kTKLogLevelInfo = 2,
    kTKLogLevelWarning = 3,
    kTKLogLevelError = 4,
    kTKLogLevelNone = 5,
};

// Whoever receives the tag manager's messages. Messages come from any thread.
class TKLogger : public NSObject {
public:
    virtual void error(const std::shared_ptr<NSString>& message) = 0;
    virtual void warning(const std::shared_ptr<NSString>& message) = 0;
    virtual void info(const std::shared_ptr<NSString>& message) = 0;
    virtual void debug(const std::shared_ptr<NSString>& message) = 0;
    virtual void verbose(const std::shared_ptr<NSString>& message) = 0;
    virtual void setLogLevel(int level) = 0;
    virtual int logLevel() const = 0;
};

// Writes "TagKit <kind>: <message>" lines through NSLog when the level allows
// the kind. The level is read once per message; a negative level, read as an
// unsigned number, shows nothing.
class TKDefaultLogger : public TKLogger {
public:
    void error(const std::shared_ptr<NSString>& message) override;
    void warning(const std::shared_ptr<NSString>& message) override;
    void info(const std::shared_ptr<NSString>& message) override;
    void debug(const std::shared_ptr<NSString>& message) override;
    void verbose(const std::shared_ptr<NSString>& message) override;
    void setLogLevel(int level) override { logLevel_.store(level, std::memory_order_relaxed); }
    int logLevel() const override { return logLevel_.load(std::memory_order_relaxed); }
    std::string className() const override { return "TKDefaultLogger"; }

private:
    std::atomic<int> logLevel_{kTKLogLevelWarning};
};

// The facade every part of the tag manager logs through. It forwards each
// message unchanged to the current logger (a TKDefaultLogger with level 3
// until one is installed). The slot has a lock of its own, so a logger may be
// replaced while other threads log; a message sent meanwhile goes to either logger.
class TKLog {
public:
    TKLog() = delete;

    static void error(const std::shared_ptr<NSString>& message);
    static void warning(const std::shared_ptr<NSString>& message);
    static void info(const std::shared_ptr<NSString>& message);
    static void debug(const std::shared_ptr<NSString>& message);
    static void verbose(const std::shared_ptr<NSString>& message);

    // Replaces the logger for the rest of the process; nil silences every message.
    static void setLogger(std::shared_ptr<TKLogger> logger);
    static std::shared_ptr<TKLogger> logger();
    // The current logger's level; 0 without a logger.
    static int logLevel();
};
