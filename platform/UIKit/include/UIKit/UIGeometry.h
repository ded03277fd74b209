// The UI kit's geometry: edge insets, offsets, and the string forms of points,
// sizes, rectangles and insets ("{x, y}", "{w, h}", "{{x, y}, {w, h}}",
// "{top, left, bottom, right}"; numbers with up to 17 significant digits).
#pragma once

#include <memory>
#include <string_view>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSForward.h"

struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const UIEdgeInsets&, const UIEdgeInsets&) = default;
};

struct UIOffset {
    CGFloat horizontal = 0, vertical = 0;
    friend bool operator==(const UIOffset&, const UIOffset&) = default;
};

inline constexpr UIEdgeInsets UIEdgeInsetsZero{0, 0, 0, 0};
inline constexpr UIOffset UIOffsetZero{0, 0};

inline constexpr UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
    return {top, left, bottom, right};
}
inline constexpr UIOffset UIOffsetMake(CGFloat horizontal, CGFloat vertical) { return {horizontal, vertical}; }
inline constexpr bool UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsets a, UIEdgeInsets b) { return a == b; }
inline constexpr bool UIOffsetEqualToOffset(UIOffset a, UIOffset b) { return a == b; }

// The rectangle with each side moved inwards by its inset (outwards when negative).
CGRect UIEdgeInsetsInsetRect(CGRect rect, UIEdgeInsets insets);

std::shared_ptr<NSString> NSStringFromCGPoint(CGPoint point);
std::shared_ptr<NSString> NSStringFromCGSize(CGSize size);
std::shared_ptr<NSString> NSStringFromCGRect(CGRect rect);
std::shared_ptr<NSString> NSStringFromUIEdgeInsets(UIEdgeInsets insets);
std::shared_ptr<NSString> NSStringFromUIOffset(UIOffset offset);

// The values of the string forms above (spaces anywhere between the parts).
// A string not of that form, or nil, gives zero values.
CGPoint CGPointFromString(const std::shared_ptr<NSString>& string);
CGSize CGSizeFromString(const std::shared_ptr<NSString>& string);
CGRect CGRectFromString(const std::shared_ptr<NSString>& string);
UIEdgeInsets UIEdgeInsetsFromString(const std::shared_ptr<NSString>& string);
UIOffset UIOffsetFromString(const std::shared_ptr<NSString>& string);
