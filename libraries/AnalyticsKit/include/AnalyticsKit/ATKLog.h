// Where the analytics tracker's log lines go: the shared logger, and the
// standard prefix "AnalyticsKit 3.07 <function> (<file>:<line>): ".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "AnalyticsKit/ATKLogger.h"
#include "Foundation/NSFormatArg.h"

// The logger every line of the subsystem goes to. Its slot has a lock of its
// own and is read without any of the tracker's locks, so code on any thread
// may log while another holds them.
// Starts as an ATKDefaultLogger; the facade installs its logger here.
std::shared_ptr<ATKLogger> ATKSharedLogger();
void ATKSetSharedLogger(std::shared_ptr<ATKLogger> logger);

// True when the shared logger would show a message of this level; callers
// check it before formatting an expensive text.
bool ATKLogShows(ATKLogLevel level);

// Hands a finished text to the shared logger at the level, without prefix.
void ATKLogText(ATKLogLevel level, const std::shared_ptr<NSString>& text);

// Builds the standard prefix for a function, a source path (only its last
// component is written) and a line.
std::string ATKLogPrefix(const char* function, const char* file, int line);

template <class... Args>
void ATKLogWithPrefix(ATKLogLevel level, const char* function, const char* file, int line, std::string_view format,
                      const Args&... args) {
    if (!ATKLogShows(level)) {
        return;
    }
    const NSFormatArg list[] = {NSFormatArg(args)..., NSFormatArg()};
    ATKLogText(level, NSString::stringWithText(ATKLogPrefix(function, file, line) +
                                               NSFormatText(format, list, sizeof...(Args))));
}

// Lines without the prefix (the builders' warnings).
template <class... Args>
void ATKLogPlain(ATKLogLevel level, std::string_view format, const Args&... args) {
    if (!ATKLogShows(level)) {
        return;
    }
    const NSFormatArg list[] = {NSFormatArg(args)..., NSFormatArg()};
    ATKLogText(level, NSString::stringWithText(NSFormatText(format, list, sizeof...(Args))));
}

#define ATK_LOG_ERROR(...) ATKLogWithPrefix(kATKLogLevelError, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define ATK_LOG_WARNING(...) ATKLogWithPrefix(kATKLogLevelWarning, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define ATK_LOG_INFO(...) ATKLogWithPrefix(kATKLogLevelInfo, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define ATK_LOG_VERBOSE(...) ATKLogWithPrefix(kATKLogLevelVerbose, __func__, __FILE__, __LINE__, __VA_ARGS__)
