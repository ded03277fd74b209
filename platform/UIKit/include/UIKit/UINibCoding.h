// Reading a view's properties from an interface file, for initWithCoder.
//
// An interface file (UINib.h) makes each of its objects through the class
// registry's coder factory, which runs the class's initWithCoder with a coder
// holding that object's properties as the compiled file stores them: numbers,
// strings and booleans as they are, geometry as arrays of numbers, colours as
// [r, g, b, a], fonts as {"name", "size"} or {"system": "regular" | "bold",
// "size"}, images by name, per-state values as a dictionary keyed by
// "normal", "highlighted", "disabled" and "selected", and list properties as
// arrays of such values. The functions here turn
// those into the UI kit's values; a class calls its base's initWithCoder and
// then reads its own keys with them:
//
//     void BadgeView::initWithCoder(NSCoder& coder) {
//         UIView::initWithCoder(coder);
//         if (auto insets = UINibDecodeInsets(coder, "padding")) padding_ = *insets;
//     }
//
// A key the file does not hold gives nullopt or nil, so the class keeps its
// default. A value of the wrong shape gives nullopt or nil and fails the coder
// (NSCoder::failWithError); the loader then raises, naming the file, the
// object and the key.
//
// UINibAwaking is the mixin of objects that are told when the file they came
// from has been loaded (awakeFromNib); views have it.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSForward.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UINibAwaking.h"

class NSCoder;
class UIColor;
class UIFont;
class UIImage;

// As in UIKit/UIControl.h.
using UIControlState = unsigned long;

// [x, y, width, height], [x, y], [width, height], [top, left, bottom, right].
std::optional<CGRect> UINibDecodeRect(NSCoder& coder, std::string_view key);
std::optional<CGPoint> UINibDecodePoint(NSCoder& coder, std::string_view key);
std::optional<CGSize> UINibDecodeSize(NSCoder& coder, std::string_view key);
std::optional<UIEdgeInsets> UINibDecodeInsets(NSCoder& coder, std::string_view key);

// [r, g, b, a], each 0 to 1.
std::shared_ptr<UIColor> UINibDecodeColor(NSCoder& coder, std::string_view key);
// A named font (nil when no such font is installed, as fontWithName gives)
// or the system font, regular or bold, of the size.
std::shared_ptr<UIFont> UINibDecodeFont(NSCoder& coder, std::string_view key);
// The image of that name in the main bundle (UIImage::imageNamed); an image
// that is not there gives nil and is logged, without failing the coder, as a
// missing picture does not stop a screen from loading.
std::shared_ptr<UIImage> UINibDecodeImage(NSCoder& coder, std::string_view key);

std::optional<bool> UINibDecodeBool(NSCoder& coder, std::string_view key);
std::optional<long> UINibDecodeInteger(NSCoder& coder, std::string_view key);
// An integer from minimum to maximum (an enumeration's values, a mask's bits).
std::optional<long> UINibDecodeIntegerInRange(NSCoder& coder, std::string_view key, long minimum, long maximum);
std::optional<double> UINibDecodeReal(NSCoder& coder, std::string_view key);
std::shared_ptr<NSString> UINibDecodeString(NSCoder& coder, std::string_view key);
// A list of strings, in the file's order (possibly empty); an item that is no
// string fails the coder.
std::optional<std::vector<std::shared_ptr<NSString>>> UINibDecodeStrings(NSCoder& coder, std::string_view key);

// Per-state values, in the order normal, highlighted, disabled, selected (the
// states the file holds).
template <class T>
using UINibStateValues = std::vector<std::pair<UIControlState, std::shared_ptr<T>>>;
UINibStateValues<NSString> UINibDecodeStateStrings(NSCoder& coder, std::string_view key);
UINibStateValues<UIColor> UINibDecodeStateColors(NSCoder& coder, std::string_view key);
UINibStateValues<UIImage> UINibDecodeStateImages(NSCoder& coder, std::string_view key);
