// Log lines on standard error, with a time stamp and the process name.
#pragma once

#include <string_view>

#include "Foundation/NSFormatArg.h"

// Writes one line: "2015-03-07 14:05:09.123 wayminder[pid:tid] text".
void NSLog(std::string_view text);

// Formats as NSString::stringWithFormat does ("%@", "%d", ...) and logs the line.
template <class... Args>
void NSLogFormat(std::string_view format, const Args&... args) {
    const NSFormatArg list[] = {NSFormatArg(args)..., NSFormatArg()};
    NSLog(NSFormatText(format, list, sizeof...(Args)));
}
