// Log lines on standard error, with a time stamp and the process name.
#pragma once

#include <string_view>

// Writes one line: "2015-03-07 14:05:09.123 wayminder[pid:tid] text".
void NSLog(std::string_view text);
