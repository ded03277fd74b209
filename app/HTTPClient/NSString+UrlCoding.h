// Percent escaping of texts for URLs.
#pragma once

#include <memory>

class NSString;

// The text percent-escaped as UTF-8: everything but ASCII letters, digits and
// "-._~" becomes "%XX" (so "!*'();:@&=+$,/?%#[]" and blanks are escaped too).
// Safe for a path segment or a query value.
std::shared_ptr<NSString> URLEncodedString(const NSString& string);
// Every "%XX" escape replaced, read as UTF-8; "+" stays "+". nil when an
// escape is broken ("%zz") or the bytes are not UTF-8: callers decide what to
// keep instead.
std::shared_ptr<NSString> URLDecodedString(const NSString& string);
