// The kit's debug log: lines "[DistKit] <function>/<line> <LEVEL>: <text>"
// written through NSLog only while the shared kit manager's debug-log switch
// is on and the app is not a store build. Nothing in the app turns the switch
// on. The arguments are not evaluated while the rule keeps the line back.
//
//   DKKitLog("INFO", "Setup %@", name);
//
// The format and its arguments follow NSString's stringWithFormat ("%@",
// "%d", ...). Lines that the kit prints whatever the switch go to NSLog
// directly.
#pragma once

#include <string>
#include <string_view>

#include "Foundation/NSFormatArg.h"

// Whether a kit log line is printed now: debug logging on and not a store build.
bool DKKitLogEnabled();

// The line with its prefix, "[DistKit] function/line LEVEL: text"; without a level (the empty
// string) "[DistKit] function/line text".
std::string DKKitLogLine(std::string_view function, int line, std::string_view level, std::string_view text);

// Prints the line through NSLog, unconditionally (the macro below checks the rule first).
void DKKitLogWrite(std::string_view function, int line, std::string_view level, std::string_view text);

template <class... Args>
void DKKitLogFormat(std::string_view function, int line, std::string_view level, std::string_view format,
                    const Args&... args) {
    const NSFormatArg list[] = {NSFormatArg(args)..., NSFormatArg()};
    DKKitLogWrite(function, line, level, NSFormatText(format, list, sizeof...(Args)));
}

#define DKKitLog(level, ...)                                                           \
    do {                                                                               \
        if (DKKitLogEnabled()) DKKitLogFormat(__func__, __LINE__, level, __VA_ARGS__); \
    } while (0)
