// Measuring and drawing plain text with attributes (the UI kit's keys of
// UIKit/NSAttributedString+UIKit.h; nil: none): the text is drawn as an
// attributed string with those attributes throughout, in Helvetica 12 and
// black where they name no font or colour. Sizes are fractional.
#pragma once

#include <memory>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSForward.h"

using NSStringDrawingOptions = unsigned long;
enum : NSStringDrawingOptions {
    // Lines stacked from the rectangle's top, broken within its width.
    // Without it the text is measured on one line from its baseline.
    NSStringDrawingUsesLineFragmentOrigin = 1 << 0,
    // Line heights include the fonts' leading.
    NSStringDrawingUsesFontLeading = 1 << 1,
    // Accepted; measurement is the same with or without it.
    NSStringDrawingTruncatesLastVisibleLine = 1 << 5,
};

// The size of the text with lines broken only at its line breaks.
CGSize sizeWithAttributes(const NSString& text, const std::shared_ptr<NSDictionary>& attributes);
// The rectangle the text takes within size (a zero or infinite side: no
// limit). With NSStringDrawingUsesLineFragmentOrigin its origin is the box's
// top left (0, 0); without it the text is on one line and the origin is its
// baseline, so y is minus the ascent.
CGRect boundingRectWithSize(const NSString& text, CGSize size, NSStringDrawingOptions options,
                            const std::shared_ptr<NSDictionary>& attributes);
// Draws the text broken into lines within rect, from its top, in the current context.
void drawInRect(const NSString& text, CGRect rect, const std::shared_ptr<NSDictionary>& attributes);
