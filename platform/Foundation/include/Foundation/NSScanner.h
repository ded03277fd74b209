// Reads numbers from the front of a text, the way number fields and loosely
// typed values are parsed: skip the characters to be skipped (white space and
// line breaks by default), then read a decimal number. The scan location counts
// UTF-16 code units.
#pragma once

#include <string>
#include <string_view>

#include "Foundation/NSObject.h"

class NSCharacterSet;
class NSString;

class NSScanner : public NSObject {
public:
    explicit NSScanner(std::string_view utf8);
    static std::shared_ptr<NSScanner> scannerWithString(std::string_view utf8);

    std::shared_ptr<NSString> string() const;
    std::size_t scanLocation() const { return location_; }
    // Raises NSRangeException past the end of the text.
    void setScanLocation(std::size_t location);
    // nil skips nothing.
    std::shared_ptr<NSCharacterSet> charactersToBeSkipped() const { return skip_; }
    void setCharactersToBeSkipped(std::shared_ptr<NSCharacterSet> set) { skip_ = std::move(set); }

    // An optional "+" or "-" and decimal digits. A value beyond the range of the
    // result saturates at its bound. On failure the location is unchanged and
    // result untouched. result may be null.
    bool scanLongLong(long long* result);
    bool scanInt(int* result);
    bool scanInteger(long* result);
    // An optional sign, digits with an optional "." fraction (at least one digit
    // in all) and an optional exponent "e"/"E" with optional sign and digits.
    // Overflow gives +-HUGE_VAL.
    bool scanDouble(double* result);
    // True when only characters to be skipped remain.
    bool isAtEnd() const;

    std::string className() const override { return "NSScanner"; }

private:
    std::size_t skipped(std::size_t from) const;
    std::u16string text_;
    std::size_t location_ = 0;
    std::shared_ptr<NSCharacterSet> skip_;
};
