/*
 * Supplies the defaults behind concrete coders: each encode and decode method here raises, so a
 * coder overrides the direction it supports and a call in the other one fails loudly. Decoding
 * failures take a different path: they are recorded in error_ through failWithError instead of
 * being raised there.
 */
#include "Foundation/NSCoder.h"

#include "Foundation/NSException.h"

#include "Foundation/NSError.h"

// Keeps the first error: later ones, and null, change nothing, so the root cause is not hidden by
// failures that follow from it.
void NSCoder::failWithError(const std::shared_ptr<NSError>& error) {
    if (!error_ && error) error_ = error;
}

void NSCoder::failWrongClass(std::string_view key, const NSObject& found) {
    failWithError(NSDataFormatError(
        NSCoderReadCorruptError, false,
        "value for key '" + std::string(key) + "' was of unexpected class '" + found.className() + "'"));
}

std::string NSCoder::archiveKey(std::string_view key) {
    std::string out;
    // Doubles a leading '$', so "$top" becomes "$$top" and "name" stays as it is; a key from the
    // caller thus never comes out with a single leading '$'.
    if (!key.empty() && key[0] == '$') out += '$';
    out += key;
    return out;
}

namespace {
// noreturn is what lets the methods below that have a result type end without a return.
[[noreturn]] void wrongDirection(const char* method, const char* direction) {
    NSException::raise(NSInvalidArgumentException,
                       std::string("*** -[NSCoder ") + method + "]: this coder does not " + direction);
}
}  // namespace

void NSCoder::encodeObject(const id&, std::string_view) { wrongDirection("encodeObject:forKey:", "encode"); }
void NSCoder::encodeBool(bool, std::string_view) { wrongDirection("encodeBool:forKey:", "encode"); }
void NSCoder::encodeInt(int, std::string_view) { wrongDirection("encodeInt:forKey:", "encode"); }
void NSCoder::encodeInteger(long, std::string_view) { wrongDirection("encodeInteger:forKey:", "encode"); }
void NSCoder::encodeInt64(int64_t, std::string_view) { wrongDirection("encodeInt64:forKey:", "encode"); }
void NSCoder::encodeDouble(double, std::string_view) { wrongDirection("encodeDouble:forKey:", "encode"); }
bool NSCoder::containsValueForKey(std::string_view) const { wrongDirection("containsValueForKey:", "decode"); }
id NSCoder::decodeObjectForKey(std::string_view) { wrongDirection("decodeObjectForKey:", "decode"); }
bool NSCoder::decodeBoolForKey(std::string_view) { wrongDirection("decodeBoolForKey:", "decode"); }
int NSCoder::decodeIntForKey(std::string_view) { wrongDirection("decodeIntForKey:", "decode"); }
long NSCoder::decodeIntegerForKey(std::string_view) { wrongDirection("decodeIntegerForKey:", "decode"); }
int64_t NSCoder::decodeInt64ForKey(std::string_view) { wrongDirection("decodeInt64ForKey:", "decode"); }
double NSCoder::decodeDoubleForKey(std::string_view) { wrongDirection("decodeDoubleForKey:", "decode"); }
void NSCoder::announceObject(const id&) { wrongDirection("announceObject:", "decode"); }
