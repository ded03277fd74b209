// Measuring and drawing attributed text with the UI kit's keys
// (UIKit/NSAttributedString+UIKit.h): Helvetica 12 and black where a run
// names no font or colour; the first character's paragraph style sets the
// alignment and line break mode. Sizes are fractional. Drawing goes to the
// current context (UIGraphicsGetCurrentContext); nothing without one.
#pragma once

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/NSString+NSStringDrawing.h"

class NSAttributedString;

// The size of the text with lines broken only at its line breaks.
CGSize attributedStringSize(const NSAttributedString& text);
// As boundingRectWithSize for plain text with attributes.
CGRect boundingRectWithSize(const NSAttributedString& text, CGSize size, NSStringDrawingOptions options);
// Draws the text broken into lines within rect, from its top.
void drawInRect(const NSAttributedString& text, CGRect rect);
// Draws the text with lines broken only at its line breaks, its top left at point.
void drawAtPoint(const NSAttributedString& text, CGPoint point);
