// The replaceable logger every part of the analytics tracker reports through.
#pragma once

#include <atomic>
#include <memory>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

// A message is shown when the logger's level is at least the message's level
// (errors whenever the level is not None).
enum ATKLogLevel : unsigned {
    kATKLogLevelNone = 0,
    kATKLogLevelError = 1,
    kATKLogLevelWarning = 2,
    kATKLogLevelInfo = 3,
    kATKLogLevelVerbose = 4,
};

// Loggers are called from any thread. Each operation takes the finished text.
class ATKLogger : public NSObject {
public:
    virtual unsigned logLevel() const = 0;
    virtual void setLogLevel(unsigned level) = 0;
    virtual void verbose(const std::shared_ptr<NSString>& message) = 0;
    virtual void info(const std::shared_ptr<NSString>& message) = 0;
    virtual void warning(const std::shared_ptr<NSString>& message) = 0;
    virtual void error(const std::shared_ptr<NSString>& message) = 0;
};

// Prints through NSLog as "VERBOSE: ", "INFO: ", "WARNING: " or "ERROR: "
// followed by the message; the level starts at warning.
class ATKDefaultLogger : public ATKLogger {
public:
    unsigned logLevel() const override { return logLevel_.load(std::memory_order_relaxed); }
    void setLogLevel(unsigned level) override { logLevel_.store(level, std::memory_order_relaxed); }
    void verbose(const std::shared_ptr<NSString>& message) override;
    void info(const std::shared_ptr<NSString>& message) override;
    void warning(const std::shared_ptr<NSString>& message) override;
    void error(const std::shared_ptr<NSString>& message) override;
    std::string className() const override { return "ATKDefaultLogger"; }

private:
    std::atomic<unsigned> logLevel_{kATKLogLevelWarning};
};
