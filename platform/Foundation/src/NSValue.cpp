/*
 * Holds raw bytes together with a type string that says what they are. Comparing and hashing use
 * both, so the same bytes under two types are different values.
 */
#include "Foundation/NSValue.h"

#include <functional>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

NSValue::NSValue(std::string objCType, std::vector<unsigned char> bytes, Private)
    : objCType_(std::move(objCType)), bytes_(std::move(bytes)) {}

// Both the type and the byte count must match before the bytes may be read as that type.
void NSValue::checkType(const std::string& objCType, std::size_t size) const {
    if (objCType != objCType_ || size != bytes_.size()) {
        NSException::raise(NSInvalidArgumentException,
                           "NSValue holds a value of type " + objCType_ + ", not " + objCType);
    }
}

bool NSValue::isEqualToValue(const NSValue* other) const {
    if (!other) return false;
    return other == this || (objCType_ == other->objCType_ && bytes_ == other->bytes_);
}

bool NSValue::equals(const NSObject& other) const {
    const auto* value = dynamic_cast<const NSValue*>(&other);
    return value && isEqualToValue(value);
}

std::size_t NSValue::hash() const {
    std::size_t result = std::hash<std::string>{}(objCType_);
    // Each step multiplies before adding, so the order of the bytes affects the result.
    for (unsigned char byte : bytes_) result = result * 31 + byte;
    return result;
}

std::shared_ptr<NSString> NSValue::description() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "<" + objCType_ + ":";
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Groups the hex by four bytes: type "i" with bytes 01 00 00 00 ff prints as "<i: 01000000
        // ff>".
        if (i % 4 == 0) text += ' ';
        text += digits[bytes_[i] >> 4];
        text += digits[bytes_[i] & 15];
    }
    text += '>';
    return NSStr(text);
}
