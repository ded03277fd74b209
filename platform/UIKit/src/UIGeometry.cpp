/*
 * Turns points, sizes, rectangles, insets and offsets into braced text and back, and shrinks a
 * rectangle by insets. Reading uses one Reader per string, whose position only moves forward. Text
 * counts as a whole or not at all: a null string, a wrong count of numbers or trailing text gives
 * the zero value.
 */
#include "UIKit/UIGeometry.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSString.h"

namespace {

// Seventeen significant digits let a double read back as the same value, so 0.1 is written as
// 0.10000000000000001. The longest finite result, with sign, point and an exponent such as e-308,
// takes 24 characters and fits the buffer.
std::string number(CGFloat value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string pair(CGFloat a, CGFloat b) { return "{" + number(a) + ", " + number(b) + "}"; }

// Reads the braced forms: a group of numbers, or a group of groups.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    // "{" n ("," n)* "}" with exactly count numbers.
    std::optional<std::vector<CGFloat>> numbers(std::size_t count) {
        // A mismatch leaves position_ where reading stopped, so a failed reader cannot be used to
        // try another form.
        std::vector<CGFloat> values;
        if (!take('{')) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0 && !take(',')) {
                return std::nullopt;
            }
            skipSpaces();
            const char* start = text_.c_str() + position_;
            char* end = nullptr;
            CGFloat value = std::strtod(start, &end);
            // strtod leaves end at start when it finds no number, which is how an empty place as
            // in "{1, }" is caught.
            if (end == start) {
                return std::nullopt;
            }
            position_ += static_cast<std::size_t>(end - start);
            values.push_back(value);
        }
        if (!take('}')) {
            return std::nullopt;
        }
        return values;
    }

    // On a mismatch only the white space before the character is used up.
    bool take(char c) {
        skipSpaces();
        if (position_ < text_.size() && text_[position_] == c) {
            ++position_;
            return true;
        }
        return false;
    }

    bool atEnd() {
        skipSpaces();
        return position_ == text_.size();
    }

private:
    void skipSpaces() {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                            text_[position_] == '\n' || text_[position_] == '\r')) {
            ++position_;
        }
    }

    // A reference, not a copy: the text must outlive the reader, so callers keep it in a local
    // variable.
    const std::string& text_;
    std::size_t position_ = 0;
};

// With a count of 2, "{3, 4}" gives 3 and 4, while "{3}", "{3, 4, 5}" and "{3, 4} x" give nullopt.
std::optional<std::vector<CGFloat>> flatNumbers(const std::shared_ptr<NSString>& string, std::size_t count) {
    if (!string) {
        return std::nullopt;
    }
    std::string text = string->UTF8String();
    Reader reader(text);
    auto values = reader.numbers(count);
    if (!values || !reader.atEnd()) {
        return std::nullopt;
    }
    return values;
}

}  // namespace

// Positive insets move the edges inward: a width of 100 with left 10 and right 20 becomes 70, and
// x grows by 10. The size is not clamped, so larger insets make it negative.
CGRect UIEdgeInsetsInsetRect(CGRect rect, UIEdgeInsets insets) {
    rect.origin.x += insets.left;
    rect.origin.y += insets.top;
    rect.size.width -= insets.left + insets.right;
    rect.size.height -= insets.top + insets.bottom;
    return rect;
}

std::shared_ptr<NSString> NSStringFromCGPoint(CGPoint point) {
    return NSString::stringWithText(pair(point.x, point.y));
}

std::shared_ptr<NSString> NSStringFromCGSize(CGSize size) {
    return NSString::stringWithText(pair(size.width, size.height));
}

std::shared_ptr<NSString> NSStringFromCGRect(CGRect rect) {
    return NSString::stringWithText("{" + pair(rect.origin.x, rect.origin.y) + ", " +
                                    pair(rect.size.width, rect.size.height) + "}");
}

// The order is top, left, bottom, right; UIEdgeInsetsFromString fills its result in the order
// read, so both must change together.
std::shared_ptr<NSString> NSStringFromUIEdgeInsets(UIEdgeInsets insets) {
    return NSString::stringWithText("{" + number(insets.top) + ", " + number(insets.left) + ", " +
                                    number(insets.bottom) + ", " + number(insets.right) + "}");
}

std::shared_ptr<NSString> NSStringFromUIOffset(UIOffset offset) {
    return NSString::stringWithText(pair(offset.horizontal, offset.vertical));
}

CGPoint CGPointFromString(const std::shared_ptr<NSString>& string) {
    auto values = flatNumbers(string, 2);
    return values ? CGPoint{(*values)[0], (*values)[1]} : CGPointZero;
}

CGSize CGSizeFromString(const std::shared_ptr<NSString>& string) {
    auto values = flatNumbers(string, 2);
    return values ? CGSize{(*values)[0], (*values)[1]} : CGSizeZero;
}

// The nested form needs the reader directly: "{{1, 2}, {3, 4}}" gives the origin 1, 2 and the size
// 3, 4.
CGRect CGRectFromString(const std::shared_ptr<NSString>& string) {
    if (!string) {
        return CGRectZero;
    }
    std::string text = string->UTF8String();
    Reader reader(text);
    if (!reader.take('{')) {
        return CGRectZero;
    }
    auto origin = reader.numbers(2);
    if (!origin || !reader.take(',')) {
        return CGRectZero;
    }
    auto size = reader.numbers(2);
    if (!size || !reader.take('}') || !reader.atEnd()) {
        return CGRectZero;
    }
    return {{(*origin)[0], (*origin)[1]}, {(*size)[0], (*size)[1]}};
}

UIEdgeInsets UIEdgeInsetsFromString(const std::shared_ptr<NSString>& string) {
    auto values = flatNumbers(string, 4);
    return values ? UIEdgeInsets{(*values)[0], (*values)[1], (*values)[2], (*values)[3]} : UIEdgeInsetsZero;
}

UIOffset UIOffsetFromString(const std::shared_ptr<NSString>& string) {
    auto values = flatNumbers(string, 2);
    return values ? UIOffset{(*values)[0], (*values)[1]} : UIOffsetZero;
}
