// A boxed number that remembers the C type it was made from.
#pragma once

#include <cstdint>

#include "Foundation/NSObject.h"

// Boxes one C number as an object: a kind tag beside a 64-bit union holding a signed, unsigned or
// floating value. The factories take a C value each, and the readers convert on request, so a
// number can be read as a type other than the one it was made from. Narrow integer readers go
// through the two long long readers, and floatValue goes through doubleValue. No public method
// here sets a new value after construction.
class NSNumber : public NSObject {
public:
    // The C type a number was made from, by its one-character type code.
    enum class Kind : char {
        Bool = 'B',
        Char = 'c',
        UnsignedChar = 'C',
        Short = 's',
        UnsignedShort = 'S',
        Int = 'i',
        UnsignedInt = 'I',
        Long = 'l',
        UnsignedLong = 'L',
        LongLong = 'q',
        UnsignedLongLong = 'Q',
        Float = 'f',
        Double = 'd',
    };

    NSNumber(Kind kind, int64_t value);
    // The unnamed bool cannot be read; it only selects this overload. With two arguments, a
    // uint64_t fits int64_t and double equally well, so the call would not compile.
    NSNumber(Kind kind, uint64_t value, bool);  // unsigned 64-bit storage
    NSNumber(Kind kind, double value);

    // The shared true and false objects.
    static std::shared_ptr<NSNumber> numberWithBool(bool value);
    static std::shared_ptr<NSNumber> numberWithChar(char value);
    static std::shared_ptr<NSNumber> numberWithUnsignedChar(unsigned char value);
    static std::shared_ptr<NSNumber> numberWithShort(short value);
    static std::shared_ptr<NSNumber> numberWithUnsignedShort(unsigned short value);
    static std::shared_ptr<NSNumber> numberWithInt(int value);
    static std::shared_ptr<NSNumber> numberWithUnsignedInt(unsigned int value);
    static std::shared_ptr<NSNumber> numberWithLong(long value);
    static std::shared_ptr<NSNumber> numberWithUnsignedLong(unsigned long value);
    static std::shared_ptr<NSNumber> numberWithLongLong(long long value);
    static std::shared_ptr<NSNumber> numberWithUnsignedLongLong(unsigned long long value);
    static std::shared_ptr<NSNumber> numberWithInteger(long value) { return numberWithLong(value); }
    static std::shared_ptr<NSNumber> numberWithUnsignedInteger(unsigned long value) {
        return numberWithUnsignedLong(value);
    }
    static std::shared_ptr<NSNumber> numberWithFloat(float value);
    static std::shared_ptr<NSNumber> numberWithDouble(double value);

    Kind kind() const { return kind_; }
    // The one-character type code ("c", "q", "d", ...), as objCType reports it.
    const char* objCType() const;
    bool isBool() const { return kind_ == Kind::Bool; }
    bool isFloatingPoint() const { return kind_ == Kind::Float || kind_ == Kind::Double; }
    bool isUnsigned() const;

    bool boolValue() const;
    // The narrowing casts keep the low bits instead of clamping: with an 8-bit char, 300 comes
    // back as 44.
    char charValue() const { return static_cast<char>(longLongValue()); }
    short shortValue() const { return static_cast<short>(longLongValue()); }
    int intValue() const { return static_cast<int>(longLongValue()); }
    unsigned int unsignedIntValue() const { return static_cast<unsigned int>(unsignedLongLongValue()); }
    long longValue() const { return static_cast<long>(longLongValue()); }
    long integerValue() const { return longValue(); }
    unsigned long unsignedIntegerValue() const { return static_cast<unsigned long>(unsignedLongLongValue()); }
    long long longLongValue() const;
    unsigned long long unsignedLongLongValue() const;
    // Rounds to the nearest float, so 16777217 reads back as 16777216.
    float floatValue() const { return static_cast<float>(doubleValue()); }
    double doubleValue() const;

    // Orders two numbers by value: -1, 0 or 1.
    int compare(const NSNumber& other) const;
    bool isEqualToNumber(const NSNumber* other) const;
    std::shared_ptr<NSString> stringValue() const { return description(); }

    std::string className() const override { return "NSNumber"; }
    // Booleans report Number too, so code that must tell true from 1 has to ask isBool().
    NSValueKind valueKind() const noexcept final { return NSValueKind::Number; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

private:
    // isEqual calls this with any other object, so the class must be checked before value_ is
    // read.
    bool equals(const NSObject& other) const override;
    Kind kind_;
    // The union does not record which member was written; readers must choose by kind_, since
    // reading another member is undefined in C++.
    union {
        int64_t i;
        uint64_t u;
        double d;
    } value_;
};

// Short forms for tests and constants.
inline std::shared_ptr<NSNumber> NSNum(int value) { return NSNumber::numberWithInt(value); }
inline std::shared_ptr<NSNumber> NSNum(long long value) { return NSNumber::numberWithLongLong(value); }
inline std::shared_ptr<NSNumber> NSNum(double value) { return NSNumber::numberWithDouble(value); }
// NSNum(true) would promote to int and box an Int, so booleans need this separate name.
inline std::shared_ptr<NSNumber> NSBool(bool value) { return NSNumber::numberWithBool(value); }
