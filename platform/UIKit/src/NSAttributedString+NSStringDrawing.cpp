/*
 * Measures and draws attributed strings through a CTTextLayout built anew for each call, so
 * nothing is kept between measuring a text and drawing it. Sizes are returned as the layout gives
 * them, unlike those of the functions that take a font.
 */
#include "UIKit/NSAttributedString+NSStringDrawing.h"

#include "Foundation/NSAttributedString.h"
#include "UIStringDrawing.h"

CGSize attributedStringSize(const NSAttributedString& text) {
    CTTextLayout layout(text, UIStringLayoutOptions(text, {}), UIStringAttributeReader());
    return layout.size();
}

CGRect boundingRectWithSize(const NSAttributedString& text, CGSize size, NSStringDrawingOptions options) {
    CTTextLayoutOptions layoutOptions = UIStringLayoutOptions(text, size);
    layoutOptions.usesFontLeading = (options & NSStringDrawingUsesFontLeading) != 0;
    if (!(options & NSStringDrawingUsesLineFragmentOrigin)) {
        layoutOptions.numberOfLines = 1;
        CTTextLayout layout(text, layoutOptions, UIStringAttributeReader());
        // The rectangle is relative to the baseline of the single line: with an ascent of 12 its y
        // is -12, and the baseline lies at 0.
        return {{0, -layout.lines().front().ascent}, layout.size()};
    }
    CTTextLayout layout(text, layoutOptions, UIStringAttributeReader());
    return {{0, 0}, layout.size()};
}

void drawInRect(const NSAttributedString& text, CGRect rect) {
    CTTextLayout layout(text, UIStringLayoutOptions(text, rect.size), UIStringAttributeReader());
    UIStringDraw(layout, rect.origin, false);
}

void drawAtPoint(const NSAttributedString& text, CGPoint point) {
    CTTextLayout layout(text, UIStringLayoutOptions(text, {}), UIStringAttributeReader());
    UIStringDraw(layout, point, false);
}
