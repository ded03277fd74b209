#include "TagKit/TKLog.h"

#include <mutex>

#include "Foundation/NSLog.h"

namespace {

// The logger slot, under a lock of its own (libstdc++'s atomic shared_ptr
// locks in a way ThreadSanitizer cannot follow).
struct LoggerSlot {
    std::mutex mutex;
    std::shared_ptr<TKLogger> logger = std::make_shared<TKDefaultLogger>();
};

LoggerSlot& loggerSlot() {
    // Never destroyed: the tag manager's workers may still log while the process runs its exit handlers.
    static auto* slot = new LoggerSlot;
    return *slot;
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

void TKLog::setLogger(std::shared_ptr<TKLogger> logger) {
    auto& slot = loggerSlot();
    std::lock_guard lock(slot.mutex);
    // The old logger is released after the lock.
    std::swap(slot.logger, logger);
}

std::shared_ptr<TKLogger> TKLog::logger() {
    auto& slot = loggerSlot();
    std::lock_guard lock(slot.mutex);
    return slot.logger;
}

int TKLog::logLevel() {
    auto logger = TKLog::logger();
    return logger ? logger->logLevel() : 0;
}
