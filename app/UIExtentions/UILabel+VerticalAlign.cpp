/*
 * Shifts a label's text by filling its unused lines with blank ones. Both functions take the count
 * from emptyLines and leave the label alone when it is zero or less. The padding becomes part of
 * the label's text, so whoever reads the text afterwards gets the blank lines too.
 */
#include "UIExtentions/UILabel+VerticalAlign.h"

#include <cmath>

#include "Foundation/NSString.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UILabel.h"

namespace {

// Whole lines of the label that its text leaves empty.
long emptyLines(const UILabel& label) {
    auto text = label.text();
    if (!text) {
        return 0;
    }
    CGFloat lineHeight = sizeWithFont(*text, label.font()).height;
    if (lineHeight <= 0) {
        return 0;
    }
    // Without a line limit numberOfLines is 0, which makes this 0 and the result below never
    // positive, so no padding is added.
    CGFloat linesHeight = lineHeight * static_cast<CGFloat>(label.numberOfLines());
    CGSize fitted =
        sizeWithFont(*text, label.font(), CGSizeMake(label.frame().size.width, linesHeight), label.lineBreakMode());
    // With 3 lines of height 20 and text fitted into 20, (60 - 20) / 20 gives 2 empty lines.
    return static_cast<long>(std::trunc((linesHeight - fitted.height) / lineHeight));
}

}  // namespace

void alignTop(UILabel& label) {
    long count = emptyLines(label);
    if (count <= 0) {
        return;
    }
    std::string text = label.text()->text();
    for (long i = 0; i < count; ++i) {
        text += "\n ";
    }
    label.setText(NSString::stringWithText(text));
}

void alignBottom(UILabel& label) {
    long count = emptyLines(label);
    if (count <= 0) {
        return;
    }
    auto text = label.text();
    for (long i = 0; i < count; ++i) {
        text = NSString::stringWithFormat(" \n%@", text);
    }
    label.setText(text);
}
