// The MD5 digest of a string.
#pragma once

#include <memory>

class NSString;

// The MD5 digest (RFC 1321) of the string's UTF-8 bytes as 32 lower-case
// hexadecimal digits; nil for the empty string.
std::shared_ptr<NSString> stringFromMD5(const NSString& string);
