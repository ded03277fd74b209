// The drawing layer's object types by name: the classes and their reference
// types (CGContextRef, CGColorRef, CGImageRef, CGPathRef, ...). A header that
// only holds or passes these includes this instead of their own headers; the
// .cpp that calls the functions on them includes the full header. The value
// types (CGFloat, CGPoint, CGRect, CGAffineTransform) are in CGGeometry.h and
// CGAffineTransform.h.
#pragma once

#include <cstdint>
#include <memory>

class CGColor;
class CGColorSpace;
class CGContext;
class CGGradient;
class CGImage;
class CGMutablePath;
class CGPath;
class CGPattern;

// How drawing combines with what is there (CGContext.h).
enum CGBlendMode : int;
// The kCGGradientDraws... flags of CGGradient.h, combined with |.
using CGGradientDrawingOptions = uint32_t;

using CGColorRef = std::shared_ptr<CGColor>;
using CGColorSpaceRef = std::shared_ptr<CGColorSpace>;
using CGContextRef = std::shared_ptr<CGContext>;
using CGGradientRef = std::shared_ptr<CGGradient>;
using CGImageRef = std::shared_ptr<CGImage>;
using CGPathRef = std::shared_ptr<const CGPath>;
using CGMutablePathRef = std::shared_ptr<CGMutablePath>;
using CGPatternRef = std::shared_ptr<CGPattern>;
