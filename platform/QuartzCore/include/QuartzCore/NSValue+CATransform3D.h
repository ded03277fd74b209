// 3-D transforms boxed as NSValue objects, as animations hand them around.
// Unboxing a value of another type raises NSInvalidArgumentException.
#pragma once

#include <memory>

#include "Foundation/NSValue.h"
#include "QuartzCore/CATransform3D.h"

inline constexpr const char* kCATransform3DObjCType = "{CATransform3D=dddddddddddddddd}";

inline std::shared_ptr<NSValue> valueWithCATransform3D(const CATransform3D& transform) {
    return NSValue::valueWithBytes(transform, kCATransform3DObjCType);
}
inline CATransform3D CATransform3DValue(const NSValue& value) {
    return value.getValue<CATransform3D>(kCATransform3DObjCType);
}
