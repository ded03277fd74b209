/*
 * Decodes the property values of an interface file into the types that UIKit objects take. The
 * public functions share one rule: an absent key gives an empty result and leaves the coder alone,
 * while a value of the wrong shape gives an empty result and fails the coder with a message naming
 * the key. The result alone therefore does not tell the two apart; the coder's error does. The
 * helpers in the unnamed namespace test shapes and convert values, and the per-state functions
 * share one template that takes a converter.
 */
#include "UIKit/UINibCoding.h"

#include <array>
#include <cmath>
#include <string>

#include "Foundation/NSArray.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"

namespace {

// Fails the coder for a value that is not of the shape the key needs.
void nibFailShape(NSCoder& coder, std::string_view key, const char* shape) {
    // The shape must read on from "is not", as in: property 'frame' is not [x, y, width, height].
    coder.failWithError(NSError::errorWithDescription(NSCocoaErrorDomain, NSCoderReadCorruptError,
                                                      "property '" + std::string(key) + "' is not " + shape));
}

// Booleans count as numbers here, so callers that do not want them also ask isBool. The pointer
// borrows from value and does not keep it alive.
const NSNumber* nibNumber(const id& value) {
    return value && value->valueKind() == NSValueKind::Number ? static_cast<const NSNumber*>(value.get()) : nullptr;
}

const NSString* nibString(const id& value) {
    return value && value->valueKind() == NSValueKind::String ? static_cast<const NSString*>(value.get()) : nullptr;
}

// N finite numbers (not booleans) in an array, or nullopt.
template <std::size_t N>
std::optional<std::array<CGFloat, N>> nibNumbers(const id& value) {
    // All or nothing: one bad element or a wrong count rejects the whole array, so [0, 0, 10] is
    // refused where N is 4.
    if (!value || value->valueKind() != NSValueKind::Array) return std::nullopt;
    const auto& array = static_cast<const NSArray&>(*value);
    if (array.count() != N) return std::nullopt;
    std::array<CGFloat, N> numbers{};
    for (std::size_t i = 0; i < N; ++i) {
        const NSNumber* number = nibNumber(array.objectAtIndex(i));
        // A NaN has to be stopped here, since it would pass the range test in nibColorFrom:
        // comparing it with 0 or 1 is false both ways.
        if (!number || number->isBool() || !std::isfinite(number->doubleValue())) return std::nullopt;
        numbers[i] = number->doubleValue();
    }
    return numbers;
}

template <std::size_t N>
std::optional<std::array<CGFloat, N>> nibDecodeNumbers(NSCoder& coder, std::string_view key, const char* shape) {
    id value = coder.decodeObjectForKey(key);
    if (!value) return std::nullopt;
    auto numbers = nibNumbers<N>(value);
    // A missing key has already returned above, so the coder is failed just for a value that is
    // present and wrong.
    if (!numbers) nibFailShape(coder, key, shape);
    return numbers;
}

// Both ends of the range are allowed and nothing is clamped: [1, 0, 0, 1] is opaque red, while
// [255, 0, 0, 1] gives null. The caller reports the fault because the key is not known here.
std::shared_ptr<UIColor> nibColorFrom(const id& value) {
    auto components = nibNumbers<4>(value);
    if (!components) return nullptr;
    for (CGFloat component : *components) {
        if (component < 0 || component > 1) return nullptr;
    }
    const auto& [red, green, blue, alpha] = *components;
    return UIColor::colorWithRed(red, green, blue, alpha);
}

// A name without an image is logged and does not fail the coder, so the object can still be made
// without its picture.
std::shared_ptr<UIImage> nibImageFrom(const NSString& name) {
    auto image = UIImage::imageNamed(name.text());
    if (!image) NSLog("Could not load the \"" + name.text() + "\" image referenced from an interface file");
    return image;
}

// The states of a per-state dictionary, in their order.
struct NibStateName {
    const char* name;
    UIControlState state;
};
// normal is zero, the absence of the other states, which take one bit each: 1, 2 and 4. Decoded
// values come out in this order, whatever the dictionary's own.
constexpr std::array<NibStateName, 4> kNibStates{{
    {"normal", UIControlState{0}},
    {"highlighted", UIControlState{1} << 0},
    {"disabled", UIControlState{1} << 1},
    {"selected", UIControlState{1} << 2},
}};

// Each state's value converted by convert (nil for a value of the wrong
// shape, which fails the coder); a dictionary with another key fails it too.
template <class T, class Convert>
UINibStateValues<T> nibDecodeStates(NSCoder& coder, std::string_view key, const char* shape, Convert convert) {
    UINibStateValues<T> values;
    id value = coder.decodeObjectForKey(key);
    if (!value) return values;
    if (value->valueKind() != NSValueKind::Dictionary) {
        nibFailShape(coder, key, "a dictionary of values by state");
        return values;
    }
    const auto& states = static_cast<const NSDictionary&>(*value);
    std::size_t known = 0;
    for (const auto& [name, state] : kNibStates) {
        id stateValue = states.objectForKey(name);
        if (!stateValue) continue;
        // Counted before conversion, so a state whose image cannot be found still counts as a
        // known key in the test after the loop.
        ++known;
        bool wrongShape = false;
        auto converted = convert(stateValue, wrongShape);
        // The flag is separate from a null result because a well-formed image name may have no
        // image. Such a state is left out and the rest are kept, while a wrong shape drops them
        // all. The message names the state too, as in 'key.normal'.
        if (wrongShape) {
            nibFailShape(coder, std::string(key) + "." + name, shape);
            return {};
        }
        if (converted) values.emplace_back(state, std::move(converted));
    }
    // Fewer matches than entries means that some key is not a state name. With "normal" and
    // "focused", known is 1 and the count is 2, so the coder fails.
    if (known != states.count()) {
        nibFailShape(coder, key, "keyed by normal, highlighted, disabled and selected only");
        return {};
    }
    return values;
}

}  // namespace

std::optional<CGRect> UINibDecodeRect(NSCoder& coder, std::string_view key) {
    auto numbers = nibDecodeNumbers<4>(coder, key, "[x, y, width, height]");
    if (!numbers) return std::nullopt;
    // The numbers are known to be finite, but their sign is not tested, so a negative width passes
    // through.
    return CGRectMake((*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]);
}

std::optional<CGPoint> UINibDecodePoint(NSCoder& coder, std::string_view key) {
    auto numbers = nibDecodeNumbers<2>(coder, key, "[x, y]");
    if (!numbers) return std::nullopt;
    return CGPointMake((*numbers)[0], (*numbers)[1]);
}

std::optional<CGSize> UINibDecodeSize(NSCoder& coder, std::string_view key) {
    auto numbers = nibDecodeNumbers<2>(coder, key, "[width, height]");
    if (!numbers) return std::nullopt;
    return CGSizeMake((*numbers)[0], (*numbers)[1]);
}

std::optional<UIEdgeInsets> UINibDecodeInsets(NSCoder& coder, std::string_view key) {
    auto numbers = nibDecodeNumbers<4>(coder, key, "[top, left, bottom, right]");
    if (!numbers) return std::nullopt;
    return UIEdgeInsetsMake((*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]);
}

std::shared_ptr<UIColor> UINibDecodeColor(NSCoder& coder, std::string_view key) {
    id value = coder.decodeObjectForKey(key);
    if (!value) return nullptr;
    auto color = nibColorFrom(value);
    if (!color) nibFailShape(coder, key, "a colour [r, g, b, a] of numbers from 0 to 1");
    return color;
}

std::shared_ptr<UIFont> UINibDecodeFont(NSCoder& coder, std::string_view key) {
    id value = coder.decodeObjectForKey(key);
    if (!value) return nullptr;
    const char* shape = "a font {\"name\" or \"system\": \"regular\" | \"bold\", \"size\": a positive number}";
    if (value->valueKind() != NSValueKind::Dictionary) {
        nibFailShape(coder, key, shape);
        return nullptr;
    }
    const auto& font = static_cast<const NSDictionary&>(*value);
    const NSNumber* size = nibNumber(font.objectForKey("size"));
    const NSString* name = nibString(font.objectForKey("name"));
    const NSString* system = nibString(font.objectForKey("system"));
    const bool sizeFits = size && !size->isBool() && std::isfinite(size->doubleValue()) && size->doubleValue() > 0;
    // Exactly two entries are allowed, the size and either name or system. Giving all three makes
    // the count 3 and fails, as does an unknown extra key.
    if (!sizeFits || font.count() != 2 || (!name && !system)) {
        nibFailShape(coder, key, shape);
        return nullptr;
    }
    if (name) return UIFont::fontWithName(name->text(), size->doubleValue());
    if (system->text() == "regular") return UIFont::systemFontOfSize(size->doubleValue());
    if (system->text() == "bold") return UIFont::boldSystemFontOfSize(size->doubleValue());
    // Reached when system holds a word other than the two above.
    nibFailShape(coder, key, shape);
    return nullptr;
}

std::shared_ptr<UIImage> UINibDecodeImage(NSCoder& coder, std::string_view key) {
    id value = coder.decodeObjectForKey(key);
    if (!value) return nullptr;
    const NSString* name = nibString(value);
    // An empty name is a wrong shape and fails the coder, whereas a name that finds no image is
    // just logged by nibImageFrom.
    if (!name || name->text().empty()) {
        nibFailShape(coder, key, "an image name");
        return nullptr;
    }
    return nibImageFrom(*name);
}

std::optional<bool> UINibDecodeBool(NSCoder& coder, std::string_view key) {
    id value = coder.decodeObjectForKey(key);
    if (!value) return std::nullopt;
    const NSNumber* number = nibNumber(value);
    // The numbers 0 and 1 are refused; the value must be stored as a boolean.
    if (!number || !number->isBool()) {
        nibFailShape(coder, key, "true or false");
        return std::nullopt;
    }
    return number->boolValue();
}

std::optional<long> UINibDecodeInteger(NSCoder& coder, std::string_view key) {
    id value = coder.decodeObjectForKey(key);
    if (!value) return std::nullopt;
    const NSNumber* number = nibNumber(value);
    // A real is refused even when it is whole, so nothing is rounded or cut off.
    if (!number || number->isBool() || number->isFloatingPoint()) {
        nibFailShape(coder, key, "an integer");
        return std::nullopt;
    }
    return number->longValue();
}

std::optional<long> UINibDecodeIntegerInRange(NSCoder& coder, std::string_view key, long minimum, long maximum) {
    auto value = UINibDecodeInteger(coder, key);
    // Both limits are included and nothing is clamped: from 0 to 2, the value 2 passes and 3 fails
    // the coder. An empty value falls through, since UINibDecodeInteger has already reported it if
    // it was wrong.
    if (value && (*value < minimum || *value > maximum)) {
        nibFailShape(coder, key,
                     ("an integer from " + std::to_string(minimum) + " to " + std::to_string(maximum)).c_str());
        return std::nullopt;
    }
    return value;
}

std::optional<double> UINibDecodeReal(NSCoder& coder, std::string_view key) {
    id value = coder.decodeObjectForKey(key);
    if (!value) return std::nullopt;
    const NSNumber* number = nibNumber(value);
    // Integers are welcome here, unlike reals in UINibDecodeInteger, so 5 gives 5.0.
    if (!number || number->isBool() || !std::isfinite(number->doubleValue())) {
        nibFailShape(coder, key, "a number");
        return std::nullopt;
    }
    return number->doubleValue();
}

std::shared_ptr<NSString> UINibDecodeString(NSCoder& coder, std::string_view key) {
    id value = coder.decodeObjectForKey(key);
    if (!value) return nullptr;
    if (!nibString(value)) {
        nibFailShape(coder, key, "a string");
        return nullptr;
    }
    // Shares the decoded object instead of copying it; the kind test above is what makes the
    // unchecked cast valid.
    return std::static_pointer_cast<NSString>(value);
}

std::optional<std::vector<std::shared_ptr<NSString>>> UINibDecodeStrings(NSCoder& coder, std::string_view key) {
    id value = coder.decodeObjectForKey(key);
    if (!value) return std::nullopt;
    std::vector<std::shared_ptr<NSString>> strings;
    if (value->valueKind() == NSValueKind::Array) {
        const auto& array = static_cast<const NSArray&>(*value);
        for (std::size_t i = 0; i < array.count(); ++i) {
            const id item = array.objectAtIndex(i);
            if (!nibString(item)) break;
            strings.push_back(std::static_pointer_cast<NSString>(item));
        }
        // The loop stops at the first item that is not a string, which leaves fewer strings than
        // items and leads to the failure below. An empty array passes and gives an empty list,
        // which differs from the nullopt of an absent key.
        if (strings.size() == array.count()) return strings;
    }
    nibFailShape(coder, key, "an array of strings");
    return std::nullopt;
}

UINibStateValues<NSString> UINibDecodeStateStrings(NSCoder& coder, std::string_view key) {
    return nibDecodeStates<NSString>(coder, key, "a string", [](const id& value, bool& wrongShape) {
        if (!nibString(value)) wrongShape = true;
        return wrongShape ? nullptr : std::static_pointer_cast<NSString>(value);
    });
}

UINibStateValues<UIColor> UINibDecodeStateColors(NSCoder& coder, std::string_view key) {
    return nibDecodeStates<UIColor>(coder, key, "a colour [r, g, b, a] of numbers from 0 to 1",
                                    [](const id& value, bool& wrongShape) {
                                        auto color = nibColorFrom(value);
                                        // A null colour can only mean a bad value here, so it sets
                                        // the flag directly.
                                        wrongShape = !color;
                                        return color;
                                    });
}

UINibStateValues<UIImage> UINibDecodeStateImages(NSCoder& coder, std::string_view key) {
    return nibDecodeStates<UIImage>(coder, key, "an image name", [](const id& value, bool& wrongShape) {
        const NSString* name = nibString(value);
        // A valid name without an image leaves the flag false and returns null, so nibDecodeStates
        // skips that state without failing the coder.
        wrongShape = !name || name->text().empty();
        return wrongShape ? nullptr : nibImageFrom(*name);
    });
}
