/*
 * Measures and draws plain strings by wrapping each one, with a single attribute dictionary for
 * its whole length, in a temporary attributed string and handing that to the functions for
 * attributed text.
 */
#include "UIKit/NSString+NSStringDrawing.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSString.h"
#include "UIKit/NSAttributedString+NSStringDrawing.h"

namespace {

NSAttributedString attributed(const NSString& text, const std::shared_ptr<NSDictionary>& attributes) {
    // The caller gives only a reference, so the text goes into a new NSString that a shared
    // pointer can own.
    return NSAttributedString(std::make_shared<NSString>(text.text()), attributes);
}

}  // namespace

CGSize sizeWithAttributes(const NSString& text, const std::shared_ptr<NSDictionary>& attributes) {
    return attributedStringSize(attributed(text, attributes));
}

CGRect boundingRectWithSize(const NSString& text, CGSize size, NSStringDrawingOptions options,
                            const std::shared_ptr<NSDictionary>& attributes) {
    return boundingRectWithSize(attributed(text, attributes), size, options);
}

void drawInRect(const NSString& text, CGRect rect, const std::shared_ptr<NSDictionary>& attributes) {
    drawInRect(attributed(text, attributes), rect);
}
