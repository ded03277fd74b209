/*
 * Turns an exception into a short text: its name, then "Trace:" and one symbol per line taken from
 * the call stack. exceptionDescription walks the frames and symbolFromStackFrame reduces each to
 * its function name. A maxLength of 0 means no limit.
 */
#include "AnalyticsKit/ATKExceptionParser.h"

#include <sstream>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"

std::shared_ptr<NSString> ATKExceptionParser::exceptionDescription(const std::shared_ptr<NSException>& exception,
                                                                   std::size_t maxLength) {
    if (!exception) {
        return nullptr;
    }
    std::string text = exception->name();
    auto symbols = exception->callStackSymbols();
    auto reached = [&] { return maxLength != 0 && NSString(text).length() >= maxLength; };
    // The first two frames are skipped, so at least three are needed for one to remain.
    if (symbols && symbols->count() >= 3) {
        bool first = true;
        for (std::size_t index = 2; index < symbols->count() && !reached(); ++index) {
            auto symbol = symbolFromStackFrame(as<NSString>(symbols->objectAtIndex(index)));
            // The heading waits for the first usable symbol, so a stack with none gives the bare
            // name.
            if (!symbol) {
                continue;
            }
            if (first) {
                text += "\nTrace:";
                first = false;
            }
            text += "\n" + symbol->text();
        }
    }
    auto description = NSString::stringWithText(std::move(text));
    // The loop stops only after the limit is reached, so the last symbol may run past it and is
    // cut here.
    if (maxLength != 0 && description->length() > maxLength) {
        return description->substringToIndex(maxLength);
    }
    return description;
}

std::shared_ptr<NSString> ATKExceptionParser::symbolFromStackFrame(const std::shared_ptr<NSString>& frame) {
    if (!frame) {
        return nullptr;
    }
    std::istringstream words(frame->text());
    std::vector<std::string> segments;
    for (std::string segment; words >> segment;) {
        segments.push_back(std::move(segment));
    }
    if (segments.size() < 4) {
        return nullptr;
    }
    // Frames of the exception machinery itself (NSException's own functions and
    // the library templates that make one) say nothing about the app.
    if (segments[3].rfind("NSException::", 0) == 0 || segments[3].find("<NSException") != std::string::npos) {
        return nullptr;
    }
    // "3 App 0x10 main + 52" gives "main", while "3 App 0x10 -[Foo bar] + 52" gives "-[Foo bar]",
    // whose name spans two words.
    if (segments.size() >= 5 && segments[4] != "+") {
        return NSString::stringWithText(segments[3] + " " + segments[4]);
    }
    return NSString::stringWithText(segments[3]);
}
