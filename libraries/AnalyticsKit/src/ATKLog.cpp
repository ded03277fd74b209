/*
 * Routes log messages to a replaceable shared logger and provides the default one, which writes
 * through NSLogFormat. ATKLogShows lets a caller ask whether a level is wanted, ATKLogPrefix
 * builds the text in front of a message, and ATKLogText picks the logger method for the level. The
 * logger pointer is guarded by a mutex that is held just long enough to copy or swap it.
 */
#include "AnalyticsKit/ATKLog.h"

#include <mutex>

#include "AnalyticsKit/ATKFields.h"
#include "Foundation/NSLog.h"

namespace {

// The logger slot, under a lock of its own that nothing else takes (never
// the facade's lock).
struct LoggerSlot {
    std::mutex mutex;
    std::shared_ptr<ATKLogger> logger = std::make_shared<ATKDefaultLogger>();
};

LoggerSlot& loggerSlot() {
    // Never destroyed: the tracker's thread may still log while the process runs its exit handlers.
    static auto* slot = new LoggerSlot;
    return *slot;
}

// Relies on the level values rising with verbosity: a logger set to warning shows errors and
// warnings but not info. The first test makes a logger at None silent whatever level is asked for.
bool levelShows(unsigned loggerLevel, ATKLogLevel level) {
    return loggerLevel != kATKLogLevelNone && loggerLevel >= level;
}

}  // namespace

void ATKDefaultLogger::verbose(const std::shared_ptr<NSString>& message) {
    if (levelShows(logLevel(), kATKLogLevelVerbose)) {
        NSLogFormat("VERBOSE: %@", message);
    }
}

void ATKDefaultLogger::info(const std::shared_ptr<NSString>& message) {
    if (levelShows(logLevel(), kATKLogLevelInfo)) {
        NSLogFormat("INFO: %@", message);
    }
}

void ATKDefaultLogger::warning(const std::shared_ptr<NSString>& message) {
    if (levelShows(logLevel(), kATKLogLevelWarning)) {
        NSLogFormat("WARNING: %@", message);
    }
}

void ATKDefaultLogger::error(const std::shared_ptr<NSString>& message) {
    if (levelShows(logLevel(), kATKLogLevelError)) {
        NSLogFormat("ERROR: %@", message);
    }
}

// Returns a shared_ptr copy, so the logger stays alive for the caller even if another thread
// replaces it meanwhile, and its methods run without the lock.
std::shared_ptr<ATKLogger> ATKSharedLogger() {
    auto& slot = loggerSlot();
    std::lock_guard lock(slot.mutex);
    return slot.logger;
}

// A null logger turns logging off. Releasing the old one outside the lock matters because a
// destructor that logs would need the same mutex on the same thread.
void ATKSetSharedLogger(std::shared_ptr<ATKLogger> logger) {
    auto& slot = loggerSlot();
    std::lock_guard lock(slot.mutex);
    // The old logger is released after the lock.
    std::swap(slot.logger, logger);
}

bool ATKLogShows(ATKLogLevel level) {
    auto logger = ATKSharedLogger();
    return logger && levelShows(logger->logLevel(), level);
}

// Doesn't filter by level; that is left to the logger's own methods, as ATKDefaultLogger does.
void ATKLogText(ATKLogLevel level, const std::shared_ptr<NSString>& text) {
    auto logger = ATKSharedLogger();
    if (!logger) {
        return;
    }
    switch (level) {
        case kATKLogLevelNone:
            return;
        case kATKLogLevelError:
            logger->error(text);
            return;
        case kATKLogLevelWarning:
            logger->warning(text);
            return;
        case kATKLogLevelInfo:
            logger->info(text);
            return;
        case kATKLogLevelVerbose:
            logger->verbose(text);
            return;
    }
}

std::string ATKLogPrefix(const char* function, const char* file, int line) {
    std::string_view path(file ? file : "");
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    std::string prefix;
    prefix.reserve(48 + path.size());
    prefix.append(kATKProduct).append(" ").append(kATKVersion).append(" ");
    prefix.append(function ? function : "").append(" (").append(path).append(":");
    prefix.append(std::to_string(line)).append("): ");
    return prefix;
}
