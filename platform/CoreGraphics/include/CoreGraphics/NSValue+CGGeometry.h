// Points, sizes and rectangles boxed as NSValue objects, as animations and
// key-value coding hand them around. Unboxing a value of another type raises
// NSInvalidArgumentException.
#pragma once

#include <memory>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSValue.h"

inline constexpr const char* kCGPointObjCType = "{CGPoint=dd}";
inline constexpr const char* kCGSizeObjCType = "{CGSize=dd}";
inline constexpr const char* kCGRectObjCType = "{CGRect={CGPoint=dd}{CGSize=dd}}";

inline std::shared_ptr<NSValue> valueWithCGPoint(CGPoint point) {
    return NSValue::valueWithBytes(point, kCGPointObjCType);
}
inline std::shared_ptr<NSValue> valueWithCGSize(CGSize size) { return NSValue::valueWithBytes(size, kCGSizeObjCType); }
inline std::shared_ptr<NSValue> valueWithCGRect(CGRect rect) { return NSValue::valueWithBytes(rect, kCGRectObjCType); }

inline CGPoint CGPointValue(const NSValue& value) { return value.getValue<CGPoint>(kCGPointObjCType); }
inline CGSize CGSizeValue(const NSValue& value) { return value.getValue<CGSize>(kCGSizeObjCType); }
inline CGRect CGRectValue(const NSValue& value) { return value.getValue<CGRect>(kCGRectObjCType); }
