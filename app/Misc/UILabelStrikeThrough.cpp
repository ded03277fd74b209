/*
 * Draws a label as usual and then, when the flag is set, strokes one horizontal line on top of it.
 * The line's length comes from measuring the current text at each drawing, so it follows changes
 * of text and font without being stored.
 */
#include "Misc/UILabelStrikeThrough.h"

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSString.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"

void UILabelStrikeThrough::initWithFrame(CGRect frame) {
    UILabel::initWithFrame(frame);
    strikeThrough_ = false;
    strikeThroughThicknes_ = 1;
}

void UILabelStrikeThrough::initWithCoder(NSCoder& coder) {
    UILabel::initWithCoder(coder);
    strikeThrough_ = false;
    strikeThroughThicknes_ = 1;
}

void UILabelStrikeThrough::setStrikeThrough(bool strikeThrough) {
    strikeThrough_ = strikeThrough;
    // drawRect reads the flag, so the label has to be drawn again to show or drop the line.
    setNeedsDisplay();
}

void UILabelStrikeThrough::drawTextInRect(CGRect rect) { UILabel::drawTextInRect(rect); }

void UILabelStrikeThrough::drawRect(CGRect rect) {
    UILabel::drawRect(rect);
    if (!strikeThrough_) return;
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    // The text colour itself, whatever its colour space (a grey has two
    // components, not four).
    auto color = textColor() ? textColor() : UIColor::blackColor();
    CGContextSetStrokeColorWithColor(context, color->CGColor());
    CGContextSetLineWidth(context, strikeThroughThicknes_);
    // Without a text the width stays zero and the line has no length.
    CGSize textSize = CGSizeZero;
    if (auto shown = text()) {
        auto labelFont = font() ? font() : UIFont::systemFontOfSize(17);
        textSize = sizeWithFont(*shown, labelFont, frame().size, lineBreakMode());
    }
    const CGRect b = bounds();
    // For bounds of height 20 at origin 0 and a thickness of 1, y is 1 + 10 = 11, one point below
    // the middle.
    const CGFloat y = strikeThroughThicknes_ + (b.size.height - b.origin.y) * 0.5;
    CGContextMoveToPoint(context, b.origin.x, y);
    CGContextAddLineToPoint(context, b.origin.x + textSize.width, y);
    CGContextStrokePath(context);
}
