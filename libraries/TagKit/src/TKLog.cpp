#include "TagKit/TKLog.h"

#include "Foundation/NSLog.h"

namespace {

std::atomic<std::shared_ptr<TKLogger>>& loggerSlot() {
    static std::atomic<std::shared_ptr<TKLogger>> slot{std::make_shared<TKDefaultLogger>()};
    return slot;
}

// Writes the line when the level, read as an unsigned number, is at most the limit.
void writeLine(int level, unsigned limit, const char* kind, const std::shared_ptr<NSString>& message) {
    if (static_cast<unsigned>(level) > limit) {
        return;
    }
    NSLogFormat("%@ %s: %@", "TagKit", kind, message);
}

}  // namespace

void TKDefaultLogger::error(const std::shared_ptr<NSString>& message) {
    writeLine(logLevel(), kTKLogLevelError, "error", message);
}

void TKDefaultLogger::warning(const std::shared_ptr<NSString>& message) {
    writeLine(logLevel(), kTKLogLevelWarning, "warning", message);
}

void TKDefaultLogger::info(const std::shared_ptr<NSString>& message) {
    writeLine(logLevel(), kTKLogLevelInfo, "info", message);
}

void TKDefaultLogger::debug(const std::shared_ptr<NSString>& message) {
    writeLine(logLevel(), kTKLogLevelDebug, "debug", message);
}

void TKDefaultLogger::verbose(const std::shared_ptr<NSString>& message) {
    writeLine(logLevel(), kTKLogLevelVerbose, "verbose", message);
}

void TKLog::error(const std::shared_ptr<NSString>& message) {
    if (auto logger = TKLog::logger()) {
        logger->error(message);
    }
}

void TKLog::warning(const std::shared_ptr<NSString>& message) {
    if (auto logger = TKLog::logger()) {
        logger->warning(message);
    }
}

void TKLog::info(const std::shared_ptr<NSString>& message) {
    if (auto logger = TKLog::logger()) {
        logger->info(message);
    }
}

void TKLog::debug(const std::shared_ptr<NSString>& message) {
    if (auto logger = TKLog::logger()) {
        logger->debug(message);
    }
}

void TKLog::verbose(const std::shared_ptr<NSString>& message) {
    if (auto logger = TKLog::logger()) {
        logger->verbose(message);
    }
}

void TKLog::setLogger(std::shared_ptr<TKLogger> logger) { loggerSlot().store(std::move(logger)); }

std::shared_ptr<TKLogger> TKLog::logger() { return loggerSlot().load(); }

int TKLog::logLevel() {
    auto logger = TKLog::logger();
    return logger ? logger->logLevel() : 0;
}
