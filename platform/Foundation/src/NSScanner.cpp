/*
 * Reads numbers from a text held as UTF-16, starting at a movable position. Each scan skips
 * leading members of the skip set, reads as much of a number as it can, and moves location_ only
 * on success, so a failed scan can be retried as another type. Result pointers may be null, which
 * consumes the number without storing it. The narrower integer scans rest on scanLongLong and
 * inherit these rules.
 */
#include "Foundation/NSScanner.h"

#include <unicode/utf16.h>

#include <locale.h>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "NSCLocale.h"

NSScanner::NSScanner(std::string_view utf8)
    : text_(NSString(std::string(utf8)).utf16()), skip_(NSCharacterSet::whitespaceAndNewlineCharacterSet()) {}

std::shared_ptr<NSScanner> NSScanner::scannerWithString(std::string_view utf8) {
    return std::make_shared<NSScanner>(utf8);
}

std::shared_ptr<NSString> NSScanner::string() const {
    return NSString::stringWithCharacters(text_.data(), text_.size());
}

// The location counts UTF-16 units, not UTF-8 bytes; the end of the text itself is allowed.
void NSScanner::setScanLocation(std::size_t location) {
    if (location > text_.size())
        NSException::raise(NSRangeException, "-[NSScanner setScanLocation:]: Range or index out of bounds");
    location_ = location;
}

// Returns the first index at or after i that holds no member of the skip set, without moving
// location_; with no set it returns i.
std::size_t NSScanner::skipped(std::size_t i) const {
    if (!skip_) return i;
    while (i < text_.size()) {
        UChar32 c;
        std::size_t next = i;
        // Decodes a surrogate pair as one character and moves next past both units.
        U16_NEXT(text_.data(), next, text_.size(), c);
        if (!skip_->longCharacterIsMember(static_cast<char32_t>(c))) break;
        i = next;
    }
    return i;
}

// Trailing skippable text counts as the end: with the default skip set, "42  " is at its end once
// 42 is read.
bool NSScanner::isAtEnd() const { return skipped(location_) >= text_.size(); }

namespace {
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
}  // namespace

bool NSScanner::scanLongLong(long long* result) {
    std::size_t i = skipped(location_);
    bool negative = false;
    if (i < text_.size() && (text_[i] == u'+' || text_[i] == u'-')) {
        negative = text_[i] == u'-';
        ++i;
    }
    if (i >= text_.size() || !isDigit(text_[i])) return false;
    // Accumulate the magnitude; stop growing once it passes the bound.
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (; i < text_.size() && isDigit(text_[i]); ++i) {
        unsigned digit = static_cast<unsigned>(text_[i] - u'0');
        // Further digits are still consumed, so the position ends after the whole number.
        if (overflow) continue;
        // Tests magnitude * 10 + digit > limit without overflowing. For an unsigned
        // 9223372036854775808 the last digit compares 922337203685477580 with 922337203685477579
        // and pins the value to the limit; after a minus the limit is one higher and the number
        // fits.
        if (magnitude > (limit - digit) / 10) {
            overflow = true;
            magnitude = limit;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    long long value;
    if (negative)
        value = magnitude == 9223372036854775808ULL ? LLONG_MIN : -static_cast<long long>(magnitude);
    else
        value = static_cast<long long>(magnitude);
    if (result) *result = value;
    location_ = i;
    return true;
}

bool NSScanner::scanInt(int* result) {
    long long value;
    if (!scanLongLong(&value)) return false;
    // Clamps: 3000000000 gives 2147483647, with all ten digits consumed.
    if (result) *result = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    return true;
}

bool NSScanner::scanInteger(long* result) {
    long long value;
    if (!scanLongLong(&value)) return false;
    if (result) *result = static_cast<long>(value);  // long is 64-bit here
    return true;
}

bool NSScanner::scanDouble(double* result) {
    std::size_t i = skipped(location_);
    std::string ascii;
    if (i < text_.size() && (text_[i] == u'+' || text_[i] == u'-')) ascii.push_back(static_cast<char>(text_[i++]));
    std::size_t digits = 0;
    for (; i < text_.size() && isDigit(text_[i]); ++i, ++digits) ascii.push_back(static_cast<char>(text_[i]));
    if (i < text_.size() && text_[i] == u'.') {
        std::size_t fraction = 0;
        std::size_t j = i + 1;
        for (; j < text_.size() && isDigit(text_[j]); ++j, ++fraction) {}
        // A point needs a digit on at least one side: "5." and ".5" are read, "." alone is not.
        if (digits + fraction > 0) {
            ascii.push_back('.');
            for (std::size_t k = i + 1; k < j; ++k) ascii.push_back(static_cast<char>(text_[k]));
            digits += fraction;
            i = j;
        }
    }
    if (digits == 0) return false;
    if (i < text_.size() && (text_[i] == u'e' || text_[i] == u'E')) {
        std::size_t j = i + 1;
        if (j < text_.size() && (text_[j] == u'+' || text_[j] == u'-')) ++j;
        // An exponent counts only with a digit: "2e+" yields 2 and leaves the position at the e.
        if (j < text_.size() && isDigit(text_[j])) {
            for (; j < text_.size() && isDigit(text_[j]); ++j) {}
            for (std::size_t k = i; k < j; ++k) ascii.push_back(static_cast<char>(text_[k]));
            i = j;
        }
    }
    // Parse in the C locale whatever LC_NUMERIC says.
    double value = strtod_l(ascii.c_str(), nullptr, NSCLocale());
    if (result) *result = value;
    location_ = i;
    return true;
}
