// Labels: read-only text drawn in the label's bounds with the text engine.
//
// The text is plain (text, drawn in the label's font, colour, alignment and
// line break mode) or attributed (attributedText; runs that name no font or
// colour take the label's, and its first character's paragraph style, if
// any, sets the alignment and line break mode). The text is laid out in the
// bounds' width with at most numberOfLines lines (0: as many as the height
// holds, at least one) and centred vertically in the bounds.
//
// Made with UIView::make<UILabel>(frame). A label ignores touches, has a
// clear background, is not opaque and redraws when its bounds change size.
// Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "UIKit/NSText.h"
#include "UIKit/UIKitForward.h"
#include "UIKit/UIView.h"

class CTTextLayout;
class NSAttributedString;
class NSString;
class UIColor;

class UILabel : public UIView {
public:
    void initWithFrame(CGRect frame) override;
    std::string className() const override { return "UILabel"; }

    // Interface files (UIKit/UINibCoding.h).
    // The label keys of an interface file: text, font, textColor,
    // highlightedTextColor, textAlignment, numberOfLines, lineBreakMode,
    // shadowColor, shadowOffset, adjustsFontSizeToFitWidth,
    // minimumScaleFactor, minimumFontSize, enabled, highlighted (after
    // UIView's, with initWithFrame's defaults for the keys not held).
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    // The text; nil by default (nil and empty draw nothing). Setting an equal
    // text changes nothing and asks for no redraw.
    std::shared_ptr<NSString> text() const;
    void setText(const std::shared_ptr<NSString>& text);
    void setText(std::string_view text);
    void setText(std::nullptr_t) { setText(std::shared_ptr<NSString>()); }
    // The text with its attributes: the attributed text set, or the plain
    // text with the label's font, colour and paragraph style throughout; nil
    // without text. Setting it sets text to its characters (nil for nil).
    std::shared_ptr<NSAttributedString> attributedText() const;
    void setAttributedText(const std::shared_ptr<NSAttributedString>& text);

    // The system font of 17 points by default; nil sets that default again.
    UIFontRef font() const;
    void setFont(const UIFontRef& font);
    // Black by default; nil sets black.
    std::shared_ptr<UIColor> textColor() const { return textColor_; }
    void setTextColor(const std::shared_ptr<UIColor>& color);
    // The shadow drawn under the text, shadowOffset points away (y down), not
    // blurred; nil (the default) draws none. The offset is (0, -1) by default.
    std::shared_ptr<UIColor> shadowColor() const { return shadowColor_; }
    void setShadowColor(const std::shared_ptr<UIColor>& color);
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset);
    // Left by default.
    NSTextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    // Truncating the tail by default.
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(NSLineBreakMode mode);
    // 1 by default; 0 is no limit.
    long numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(long lines);

    // Shrinking the font to fit (off by default): when the text does not fit
    // the bounds whole (it would be truncated, wrapped onto more lines than
    // allowed, or cut), it is drawn in the largest size, in steps of half a
    // point, at which it fits, down to the smallest size allowed: the font's
    // size x minimumScaleFactor when that is above 0, else minimumFontSize
    // when that is above 0, else the font's own size (no shrinking). Text
    // that does not fit even then is drawn at the smallest size and truncated.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    CGFloat minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(CGFloat size);
    CGFloat minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(CGFloat factor);

    // A disabled label draws its text dimmed, at kUILabelDisabledTextAlpha
    // times its colour's alpha (shadow too). Enabled by default.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // A highlighted label draws its text in highlightedTextColor when that is
    // set (over every colour of an attributed text). nil and off by default.
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    std::shared_ptr<UIColor> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const std::shared_ptr<UIColor>& color);

    // The rectangle the text takes when laid out in bounds with at most
    // numberOfLines lines (0: no limit): at bounds' origin, as wide as the
    // widest line and as high as the lines, in whole points, at most as wide
    // as bounds. A zero or infinite side of bounds is no limit; with one line
    // the height never limits. The size is that of the shrunk text when the
    // label shrinks it; zero without text.
    virtual CGRect textRectForBounds(CGRect bounds, long numberOfLines);
    // Draws the text in rect: lines laid out in its width, aligned in it,
    // the block centred vertically by textRectForBounds(rect, numberOfLines)'s
    // height. drawRect calls it with the bounds; a subclass may change the
    // rectangle and call this one.
    virtual void drawTextInRect(CGRect rect);
    void drawRect(CGRect rect) override;
    // The size of textRectForBounds for size's width (a single line: any
    // width) and any height.
    CGSize sizeThatFits(CGSize size) override;

private:
    // The attributed text as drawn: the label's attributes where the text
    // names none are given by the layout's defaults.
    std::shared_ptr<NSAttributedString> drawnText() const;
    void changed();
    // The text laid out (shrunk to fit when the label shrinks it) in bounds
    // with at most `lines` lines. The last layout is kept until the label
    // changes, so that measuring the text and drawing it lay it out once.
    std::shared_ptr<const CTTextLayout> fittedLayout(CGRect bounds, long lines);
    struct KeptLayout;

    std::shared_ptr<NSString> text_;
    // Set by setAttributedText; nil for plain text.
    std::shared_ptr<NSAttributedString> attributedText_;
    UIFontRef font_;
    std::shared_ptr<UIColor> textColor_;
    std::shared_ptr<UIColor> shadowColor_;
    CGSize shadowOffset_{0, -1};
    NSTextAlignment textAlignment_ = NSTextAlignmentLeft;
    NSLineBreakMode lineBreakMode_ = NSLineBreakByTruncatingTail;
    long numberOfLines_ = 1;
    bool adjustsFontSizeToFitWidth_ = false;
    CGFloat minimumFontSize_ = 0;
    CGFloat minimumScaleFactor_ = 0;
    bool enabled_ = true;
    bool highlighted_ = false;
    std::shared_ptr<UIColor> highlightedTextColor_;
    std::shared_ptr<const KeptLayout> keptLayout_;
};

// The alpha a disabled label multiplies its text colour by.
inline constexpr CGFloat kUILabelDisabledTextAlpha = 0.44;
