/*
 * Reads UIKit's text attributes into the text engine's terms and draws a finished layout in the
 * current graphics context. The attribute reader and the layout options describe the text to the
 * engine, and the resulting CTTextLayout is what gets drawn. The reader is the one piece of shared
 * state, built on first use and kept.
 */
#include "UIStringDrawing.h"

#include <cmath>

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSDictionary.h"
#include "UIKit/NSAttributedString+UIKit.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"

namespace {

// A value that is not a UIColor counts as no colour and gives null.
CGColorRef colorOf(const id& value) {
    auto color = as<UIColor>(value);
    return color ? color->CGColor() : nullptr;
}

}  // namespace

const CTTextAttributeReader& UIStringAttributeReader() {
    static const CTTextAttributeReader reader{NSFontAttributeName, NSForegroundColorAttributeName,
                                              NSUnderlineStyleAttributeName, colorOf};
    return reader;
}

CTTextAlignment UIStringAlignment(NSTextAlignment alignment) {
    switch (alignment) {
        case NSTextAlignmentLeft:
            return kCTTextAlignmentLeft;
        case NSTextAlignmentCenter:
            return kCTTextAlignmentCenter;
        case NSTextAlignmentRight:
            return kCTTextAlignmentRight;
        case NSTextAlignmentJustified:
            return kCTTextAlignmentJustified;
        case NSTextAlignmentNatural:
            break;
    }
    return kCTTextAlignmentNatural;
}

CTTextLayoutOptions UIStringLayoutOptions(const NSAttributedString& text, CGSize box) {
    CTTextLayoutOptions options;
    options.size = box;
    // front() needs at least one run, so empty text keeps the options' defaults.
    if (text.length() > 0) {
        if (auto style = as<NSParagraphStyle>(
                text.runs().front().attributes->objectForKey(std::string_view(NSParagraphStyleAttributeName)))) {
            options.alignment = UIStringAlignment(style->alignment());
            // The number is carried across as it is, so both enums must give each mode the same
            // value; the alignment goes through a switch instead.
            options.lineBreakMode = static_cast<CTLineBreakMode>(style->lineBreakMode());
        }
    }
    return options;
}

void UIStringDraw(const CTTextLayout& layout, CGPoint origin, bool fillColorDefault) {
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) {
        return;
    }
    if (fillColorDefault) {
        layout.drawWithFillColor(context, origin);
    } else {
        layout.draw(context, origin);
    }
}

CGSize UIStringCeilSize(CGSize size) { return {std::ceil(size.width), std::ceil(size.height)}; }
