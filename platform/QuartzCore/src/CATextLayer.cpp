/*
 * Draws a plain or attributed string into the layer's contents. The setters validate and store
 * what they are given and then ask for a redisplay; drawInContext later turns the stored values
 * into layout options, builds a fresh text layout from them and draws it clipped to the bounds. No
 * layout is kept between draws, so there is none to invalidate when a property changes.
 */
#include "QuartzCore/CATextLayer.h"

#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "CoreGraphics/CGColorSpace.h"
#include "CoreText/CTTextLayout.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"

CATextLayer::CATextLayer(Private p) : CALayer(p) {
    const CGFloat white[] = {1, 1, 1, 1};
    foregroundColor_ = CGColorCreate(CGColorSpaceCreateDeviceRGB(), white);
    // Wrapping, truncation and alignment depend on the size of the bounds, so text drawn for the
    // old size would be wrong after a resize.
    setNeedsDisplayOnBoundsChange(true);
}

void CATextLayer::copyPropertiesFrom(const CALayer& other) {
    CALayer::copyPropertiesFrom(other);
    // The cast is unchecked: other must be a CATextLayer. A property added to this class has to be
    // copied below as well, or copies of the layer lose it.
    const auto& o = static_cast<const CATextLayer&>(other);
    string_ = o.string_;
    fontName_ = o.fontName_;
    fontSize_ = o.fontSize_;
    foregroundColor_ = o.foregroundColor_;
    alignmentMode_ = o.alignmentMode_;
    truncationMode_ = o.truncationMode_;
    wrapped_ = o.wrapped_;
}

void CATextLayer::setString(const id& string) {
    checkThread("string");
    // Null is allowed and leaves the layer without text. drawInContext relies on this check:
    // whatever is not an NSAttributedString there is cast to NSString without a test.
    if (string && !isKind<NSString>(string) && !isKind<NSAttributedString>(string)) {
        NSException::raise(
            NSInvalidArgumentException,
            "CATextLayer: the string must be an NSString or NSAttributedString, not " + string->className());
    }
    string_ = string;
    setNeedsDisplay();
}

void CATextLayer::setFontName(const std::string& name) {
    checkThread("font");
    // This only tests whether the name is known, so the size does not matter; drawInContext
    // creates the font again at fontSize_.
    if (CTFontCreateWithName(name, 12)) {
        fontName_ = name;
    } else {
        // As on the phone, a name the table does not know draws in the
        // default font; the first use of each such name is logged once.
        static std::mutex mutex;
        static std::set<std::string> reported;
        bool first = false;
        {
            // The set is shared by all text layers. The lock covers just the insertion, whose
            // result tells whether the name is new, and is released before logging.
            std::lock_guard lock(mutex);
            first = reported.insert(name).second;
        }
        if (first) NSLog("CATextLayer: no font named \"" + name + "\", drawing in " + std::string(kDefaultFontName));
        fontName_ = kDefaultFontName;
    }
    setNeedsDisplay();
}

void CATextLayer::setFontSize(CGFloat size) {
    checkThread("fontSize");
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with zero and negative sizes.
    if (!(size > 0) || !std::isfinite(size)) {
        NSException::raise(NSInvalidArgumentException, "CATextLayer: the font size must be positive");
    }
    fontSize_ = size;
    setNeedsDisplay();
}

void CATextLayer::setForegroundColor(const CGColorRef& color) {
    checkThread("foregroundColor");
    foregroundColor_ = color;
    setNeedsDisplay();
}

void CATextLayer::setAlignmentMode(const std::string& mode) {
    checkThread("alignmentMode");
    if (mode != kCAAlignmentNatural && mode != kCAAlignmentLeft && mode != kCAAlignmentRight &&
        mode != kCAAlignmentCenter && mode != kCAAlignmentJustified) {
        NSException::raise(NSInvalidArgumentException, "CATextLayer: unknown alignment mode \"" + mode + "\"");
    }
    alignmentMode_ = mode;
    setNeedsDisplay();
}

void CATextLayer::setTruncationMode(const std::string& mode) {
    checkThread("truncationMode");
    if (mode != kCATruncationNone && mode != kCATruncationStart && mode != kCATruncationEnd &&
        mode != kCATruncationMiddle) {
        NSException::raise(NSInvalidArgumentException, "CATextLayer: unknown truncation mode \"" + mode + "\"");
    }
    truncationMode_ = mode;
    setNeedsDisplay();
}

void CATextLayer::setWrapped(bool wrapped) {
    checkThread("wrapped");
    wrapped_ = wrapped;
    setNeedsDisplay();
}

void CATextLayer::drawInContext(const CGContextRef& context) {
    if (!string_) return;
    std::shared_ptr<NSAttributedString> text = std::dynamic_pointer_cast<NSAttributedString>(string_);
    if (!text) text = std::make_shared<NSAttributedString>(std::static_pointer_cast<NSString>(string_));
    CTTextLayoutOptions options;
    options.defaultFont = CTFontCreateWithName(fontName_, fontSize_);
    options.usesFontLeading = false;
    // Natural alignment matches none of these tests and leaves the option at its default.
    if (alignmentMode_ == kCAAlignmentLeft) options.alignment = kCTTextAlignmentLeft;
    if (alignmentMode_ == kCAAlignmentRight) options.alignment = kCTTextAlignmentRight;
    if (alignmentMode_ == kCAAlignmentCenter) options.alignment = kCTTextAlignmentCenter;
    if (alignmentMode_ == kCAAlignmentJustified) options.alignment = kCTTextAlignmentJustified;
    CGSize size = bounds().size;
    bool truncates = truncationMode_ != kCATruncationNone;
    if (truncates) {
        options.lineBreakMode = truncationMode_ == kCATruncationStart    ? kCTLineBreakByTruncatingHead
                                : truncationMode_ == kCATruncationMiddle ? kCTLineBreakByTruncatingMiddle
                                                                         : kCTLineBreakByTruncatingTail;
    }
    if (wrapped_) {
        // The height is passed on only when the text is to be truncated: bounds of 200 x 50 give
        // {200, 50} then, and {200, 0} otherwise.
        options.size = {size.width, truncates ? size.height : 0};
    } else if (truncates) {
        options.size = {size.width, 0};
        options.numberOfLines = 1;
    } else {
        // One line per paragraph, cut at the bounds when drawn.
        options.lineBreakMode = kCTLineBreakByClipping;
    }
    CTTextLayout layout(*text, options);
    // Opaque black stands in when the colour has been set to null; a new layer starts with white.
    CGFloat rgba[4] = {0, 0, 0, 1};
    if (foregroundColor_) foregroundColor_->getRGBA(rgba);
    CGRect b = bounds();
    CGContextSaveGState(context);
    // Lines that were not fitted to the bounds are cut off here. The saved state is restored
    // afterwards so that the clip does not affect later drawing in the context.
    CGContextClipToRect(context, b);
    layout.draw(context, b.origin, rgba);
    CGContextRestoreGState(context);
}
