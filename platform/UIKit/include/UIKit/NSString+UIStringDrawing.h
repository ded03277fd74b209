// Measuring and drawing plain text in one font (the older string additions).
// Sizes are rounded up to whole points. Drawing goes to the current context
// (UIGraphicsGetCurrentContext) in its fill colour; without a context
// nothing is drawn, and the size is still answered. A nil font measures and
// draws nothing (zero size).
#pragma once

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIFont.h"

class NSString;

// The text on one line.
CGSize sizeWithFont(const NSString& text, const UIFontRef& font);
// The text broken into lines within size (a zero or infinite side: no limit);
// a truncating mode truncates the last line that fits.
CGSize sizeWithFont(const NSString& text, const UIFontRef& font, CGSize constrainedToSize, NSLineBreakMode mode);
// The text on one line at most width wide.
CGSize sizeWithFont(const NSString& text, const UIFontRef& font, CGFloat forWidth, NSLineBreakMode mode);
// Draws the text broken into lines within rect, aligned in it, from its top.
CGSize drawInRect(const NSString& text, CGRect rect, const UIFontRef& font, NSLineBreakMode mode,
                  NSTextAlignment alignment);
// Draws the text on one line, its top left at point.
CGSize drawAtPoint(const NSString& text, CGPoint point, const UIFontRef& font);
