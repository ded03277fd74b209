// A boxed plain value (a point, a rectangle, a 3-D transform, ...): its bytes
// and the name of its type, so that such values can sit in collections and be
// handed around as objects. The frameworks that own a type box and unbox it
// (CoreGraphics/NSValue+CGGeometry.h, QuartzCore's transforms); unboxing a
// value as another type raises NSInvalidArgumentException.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Foundation/NSObject.h"

class NSValue : public NSObject {
    struct Private {};

public:
    // Boxes value under the name of its type ("{CGPoint=dd}").
    template <class T>
    static std::shared_ptr<NSValue> valueWithBytes(const T& value, std::string objCType) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::vector<unsigned char> bytes(sizeof(T));
        std::memcpy(bytes.data(), &value, sizeof(T));
        return std::make_shared<NSValue>(std::move(objCType), std::move(bytes), Private{});
    }

    const std::string& objCType() const { return objCType_; }
    // The boxed value; raises NSInvalidArgumentException when it was boxed under another type.
    template <class T>
    T getValue(const std::string& objCType) const {
        static_assert(std::is_trivially_copyable_v<T>);
        checkType(objCType, sizeof(T));
        T value;
        std::memcpy(&value, bytes_.data(), sizeof(T));
        return value;
    }
    // Whether the value was boxed under this type.
    bool holds(const std::string& objCType) const { return objCType_ == objCType; }

    // Equal: the same type and the same bytes.
    bool isEqualToValue(const NSValue* other) const;

    std::string className() const override { return "NSValue"; }
    // "<type: hex bytes>".
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

    NSValue(std::string objCType, std::vector<unsigned char> bytes, Private);

protected:
    bool equals(const NSObject& other) const override;

private:
    void checkType(const std::string& objCType, std::size_t size) const;

    std::string objCType_;
    std::vector<unsigned char> bytes_;
};
