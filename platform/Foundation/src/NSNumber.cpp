/*
 * Boxes a C scalar together with its kind, and converts, compares, hashes and prints it. The kind
 * decides which union member is valid: d for float and double, u for the 64-bit unsigned kinds,
 * and i for the rest, including the smaller unsigned ones. Readers therefore test isFloatingPoint
 * and isUnsigned before they touch the union. Comparison goes by value and not by kind, so an int
 * 1 equals a double 1.0.
 */
#include "Foundation/NSNumber.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "Foundation/NSString.h"

NSNumber::NSNumber(Kind kind, int64_t value) : kind_(kind) { value_.i = value; }
// The unnamed bool only selects this constructor, so that a value goes into value_.u on explicit
// request.
NSNumber::NSNumber(Kind kind, uint64_t value, bool) : kind_(kind) { value_.u = value; }
NSNumber::NSNumber(Kind kind, double value) : kind_(kind) { value_.d = value; }

std::shared_ptr<NSNumber> NSNumber::numberWithBool(bool value) {
    // Booleans come from two shared objects that are created once; the other factories allocate a
    // new object per call.
    static const auto yes = std::make_shared<NSNumber>(Kind::Bool, int64_t{1});
    static const auto no = std::make_shared<NSNumber>(Kind::Bool, int64_t{0});
    return value ? yes : no;
}
std::shared_ptr<NSNumber> NSNumber::numberWithChar(char value) {
    return std::make_shared<NSNumber>(Kind::Char, int64_t{value});
}
std::shared_ptr<NSNumber> NSNumber::numberWithUnsignedChar(unsigned char value) {
    // The smaller unsigned kinds fit in int64_t without loss, and the braces would refuse a
    // narrowing conversion at compile time.
    return std::make_shared<NSNumber>(Kind::UnsignedChar, int64_t{value});
}
std::shared_ptr<NSNumber> NSNumber::numberWithShort(short value) {
    return std::make_shared<NSNumber>(Kind::Short, int64_t{value});
}
std::shared_ptr<NSNumber> NSNumber::numberWithUnsignedShort(unsigned short value) {
    return std::make_shared<NSNumber>(Kind::UnsignedShort, int64_t{value});
}
std::shared_ptr<NSNumber> NSNumber::numberWithInt(int value) {
    return std::make_shared<NSNumber>(Kind::Int, int64_t{value});
}
std::shared_ptr<NSNumber> NSNumber::numberWithUnsignedInt(unsigned int value) {
    return std::make_shared<NSNumber>(Kind::UnsignedInt, int64_t{value});
}
std::shared_ptr<NSNumber> NSNumber::numberWithLong(long value) {
    return std::make_shared<NSNumber>(Kind::Long, int64_t{value});
}
std::shared_ptr<NSNumber> NSNumber::numberWithUnsignedLong(unsigned long value) {
    // Values above 9223372036854775807 do not fit in int64_t, hence the unsigned constructor.
    return std::make_shared<NSNumber>(Kind::UnsignedLong, uint64_t{value}, true);
}
std::shared_ptr<NSNumber> NSNumber::numberWithLongLong(long long value) {
    return std::make_shared<NSNumber>(Kind::LongLong, int64_t{value});
}
std::shared_ptr<NSNumber> NSNumber::numberWithUnsignedLongLong(unsigned long long value) {
    return std::make_shared<NSNumber>(Kind::UnsignedLongLong, uint64_t{value}, true);
}
std::shared_ptr<NSNumber> NSNumber::numberWithFloat(float value) {
    // Widening to double is exact; the Float kind is kept so that description prints fewer digits.
    return std::make_shared<NSNumber>(Kind::Float, static_cast<double>(value));
}
std::shared_ptr<NSNumber> NSNumber::numberWithDouble(double value) {
    return std::make_shared<NSNumber>(Kind::Double, value);
}

const char* NSNumber::objCType() const {
    switch (kind_) {
        case Kind::Bool:
            return "c";  // BOOL is a signed char
        case Kind::Char:
            return "c";
        case Kind::UnsignedChar:
            return "C";
        case Kind::Short:
            return "s";
        case Kind::UnsignedShort:
            return "S";
        case Kind::Int:
            return "i";
        case Kind::UnsignedInt:
            return "I";
        case Kind::Long:
            // long has the same code as long long, so the two kinds cannot be told apart by
            // objCType.
            return "q";
        case Kind::UnsignedLong:
            return "Q";
        case Kind::LongLong:
            return "q";
        case Kind::UnsignedLongLong:
            return "Q";
        case Kind::Float:
            return "f";
        case Kind::Double:
            return "d";
    }
    return "?";
}

// True only for kinds stored in value_.u; UnsignedChar, UnsignedShort and UnsignedInt give false.
bool NSNumber::isUnsigned() const { return kind_ == Kind::UnsignedLong || kind_ == Kind::UnsignedLongLong; }

// Integral kinds other than the 64-bit unsigned ones keep their value in value_.i.
long long NSNumber::longLongValue() const {
    if (isFloatingPoint()) {
        double d = value_.d;
        // Casting NaN or an out-of-range double to an integer is undefined, so these cases are
        // settled before the cast. The upper bound is 2^63, the first double too large for long
        // long; 1e19 thus gives the maximum.
        if (std::isnan(d)) return 0;
        if (d >= 9223372036854775808.0) return std::numeric_limits<long long>::max();
        if (d <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
        return static_cast<long long>(d);
    }
    // Values beyond the signed range wrap: 18446744073709551615 becomes -1.
    if (isUnsigned()) return static_cast<long long>(value_.u);
    return value_.i;
}

unsigned long long NSNumber::unsignedLongLongValue() const {
    if (isFloatingPoint()) {
        double d = value_.d;
        if (d < 0) return static_cast<unsigned long long>(static_cast<long long>(d));
        if (std::isnan(d)) return 0;
        // The bound is 2^64, one more than the largest result, so doubles from there on are
        // clamped.
        if (d >= 18446744073709551616.0) return std::numeric_limits<unsigned long long>::max();
        return static_cast<unsigned long long>(d);
    }
    if (isUnsigned()) return value_.u;
    return static_cast<unsigned long long>(value_.i);
}

double NSNumber::doubleValue() const {
    if (isFloatingPoint()) return value_.d;
    if (isUnsigned()) return static_cast<double>(value_.u);
    return static_cast<double>(value_.i);
}

bool NSNumber::boolValue() const {
    if (isFloatingPoint()) return value_.d != 0.0;
    // Reading value_.u is enough for signed kinds too, since the same 64 bits are zero or not.
    // Hence 256 and -1 are both true.
    return value_.u != 0;
}

int NSNumber::compare(const NSNumber& other) const {
    // Compare exactly where both are integral; through doubles otherwise.
    if (!isFloatingPoint() && !other.isFloatingPoint()) {
        // Signs are settled first because the bits alone mislead: a signed -1 and an unsigned
        // 18446744073709551615 look the same in the union.
        bool aNeg = !isUnsigned() && value_.i < 0;
        bool bNeg = !other.isUnsigned() && other.value_.i < 0;
        if (aNeg != bNeg) return aNeg ? -1 : 1;
        if (aNeg) {
            return value_.i < other.value_.i ? -1 : (value_.i > other.value_.i ? 1 : 0);
        }
        // Neither number is negative here, so value_.u reads the right value even where value_.i
        // was stored.
        uint64_t a = value_.u, b = other.value_.u;
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    double a = doubleValue(), b = other.doubleValue();
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool NSNumber::isEqualToNumber(const NSNumber* other) const { return other && compare(*other) == 0; }

bool NSNumber::equals(const NSObject& other) const {
    auto* n = dynamic_cast<const NSNumber*>(&other);
    return n && compare(*n) == 0;
}

std::size_t NSNumber::hash() const {
    // Numbers equal in value hash alike whatever their kind.
    if (isFloatingPoint()) {
        double d = value_.d;
        // Whole doubles hash as integers, so 3.0 matches an int 3. The limit lies just under 2^63,
        // about 9.223e18, which keeps the cast in range; infinities and larger values are hashed
        // as doubles.
        if (d == std::floor(d) && std::fabs(d) < 9.2e18) return std::hash<long long>()(static_cast<long long>(d));
        return std::hash<double>()(d);
    }
    // Unsigned values within the signed range fall through to the last line, where value_.i has
    // the same bits, so an unsigned 5 hashes like an int 5.
    if (isUnsigned() && value_.u > static_cast<uint64_t>(std::numeric_limits<long long>::max())) {
        return std::hash<uint64_t>()(value_.u);
    }
    return std::hash<long long>()(value_.i);
}

std::shared_ptr<NSString> NSNumber::description() const {
    char buffer[64];
    switch (kind_) {
        // printf's "%0.7g" and "%0.16g" as in the C locale, whatever the process's locale.
        case Kind::Float:
        case Kind::Double: {
            // A float holds about 7 significant digits. Stored as a double, 0.1f is about
            // 0.100000001, and 7 digits bring it back to "0.1".
            const int precision = kind_ == Kind::Float ? 7 : 16;
            // to_chars writes no terminator, so one byte of the buffer is held back for it.
            auto end =
                std::to_chars(buffer, buffer + sizeof buffer - 1, value_.d, std::chars_format::general, precision).ptr;
            *end = '\0';
            break;
        }
        case Kind::UnsignedLong:
        case Kind::UnsignedLongLong:
            std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value_.u));
            break;
        // Covers the kinds kept in value_.i, Bool included, so true prints as "1".
        default:
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value_.i));
            break;
    }
    return NSString::stringWithText(buffer);
}
