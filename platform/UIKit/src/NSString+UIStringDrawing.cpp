/*
 * Measures and draws plain strings in one font. The functions differ in the box, line limit and
 * break mode they give the layout: 1 keeps the text on one line, 0 is passed where it may wrap.
 * Drawing returns the size of the drawn text, taken through the same UIStringCeilSize as
 * measuring.
 */
#include "UIKit/NSString+UIStringDrawing.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSString.h"
#include "UIStringDrawing.h"

namespace {

CTTextLayoutOptions optionsFor(const UIFontRef& font, CGSize box, std::size_t numberOfLines, NSLineBreakMode mode,
                               NSTextAlignment alignment = NSTextAlignmentNatural) {
    CTTextLayoutOptions options;
    options.size = box;
    options.numberOfLines = numberOfLines;
    // The cast relies on both enums numbering their modes alike; reordering one would silently
    // select another mode.
    options.lineBreakMode = static_cast<CTLineBreakMode>(mode);
    options.alignment = UIStringAlignment(alignment);
    options.defaultFont = font;
    return options;
}

CGSize measure(const NSString& text, const UIFontRef& font, CGSize box, std::size_t numberOfLines,
               NSLineBreakMode mode) {
    // Without a font no layout is made and the size is zero; the drawing functions likewise draw
    // nothing.
    if (!font) {
        return {};
    }
    CTTextLayout layout(NSAttributedString(std::make_shared<NSString>(text.text())),
                        optionsFor(font, box, numberOfLines, mode));
    return UIStringCeilSize(layout.size());
}

}  // namespace

CGSize sizeWithFont(const NSString& text, const UIFontRef& font) {
    return measure(text, font, {}, 1, NSLineBreakByWordWrapping);
}

CGSize sizeWithFont(const NSString& text, const UIFontRef& font, CGSize constrainedToSize, NSLineBreakMode mode) {
    return measure(text, font, constrainedToSize, 0, mode);
}

CGSize sizeWithFont(const NSString& text, const UIFontRef& font, CGFloat forWidth, NSLineBreakMode mode) {
    // A width of 100 becomes the box {100, 0}, with the limit of one line set separately.
    return measure(text, font, {forWidth, 0}, 1, mode);
}

CGSize drawInRect(const NSString& text, CGRect rect, const UIFontRef& font, NSLineBreakMode mode,
                  NSTextAlignment alignment) {
    if (!font) {
        return {};
    }
    CTTextLayout layout(NSAttributedString(std::make_shared<NSString>(text.text())),
                        optionsFor(font, rect.size, 0, mode, alignment));
    UIStringDraw(layout, rect.origin, true);
    return UIStringCeilSize(layout.size());
}

CGSize drawAtPoint(const NSString& text, CGPoint point, const UIFontRef& font) {
    if (!font) {
        return {};
    }
    CTTextLayout layout(NSAttributedString(std::make_shared<NSString>(text.text())),
                        optionsFor(font, {}, 1, NSLineBreakByWordWrapping));
    UIStringDraw(layout, point, true);
    return UIStringCeilSize(layout.size());
}
