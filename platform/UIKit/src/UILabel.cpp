#include "UIKit/UILabel.h"

#include <cmath>
#include <limits>
#include <string>

#include "CoreText/CTTextLayout.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSMutableAttributedString.h"
#include "Foundation/NSString.h"
#include "UIKit/NSAttributedString+UIKit.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UINibCoding.h"
#include "UIKitMainThread.h"
#include "UIStringDrawing.h"

namespace {

constexpr CGFloat kLabelDefaultFontSize = 17;
// Shrinking tries sizes this far apart.
constexpr CGFloat kLabelShrinkStep = 0.5;

bool labelIsLimited(CGFloat side) { return side > 0 && std::isfinite(side); }

// The text with every font run at scale times its size.
std::shared_ptr<NSAttributedString> labelScaledFonts(const NSAttributedString& text, CGFloat scale) {
    auto copy = text.mutableCopy();
    text.enumerateAttributeInRange(NSFontAttributeName, NSMakeRange(0, text.length()), 0,
                                   [&](const id& value, NSRange range, bool&) {
                                       auto font = as<CTFont>(value);
                                       if (!font) return;
                                       CTFontRef scaled;
                                       if (auto uiFont = as<UIFont>(font)) {
                                           scaled = uiFont->fontWithSize(font->size() * scale);
                                       } else {
                                           scaled = CTFontCreateCopyWithSize(font, font->size() * scale);
                                       }
                                       if (scaled) copy->addAttribute(NSFontAttributeName, scaled, range);
                                   });
    return copy;
}

}  // namespace

void UILabel::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setUserInteractionEnabled(false);
    setOpaque(false);
    setContentMode(UIViewContentMode::Redraw);
    textColor_ = UIColor::blackColor();
}

// The text.

std::shared_ptr<NSString> UILabel::text() const { return text_; }

void UILabel::setText(const std::shared_ptr<NSString>& text) {
    UIKitCheckMainThread("UILabel setText");
    if (!attributedText_ && isEqualObjects(text_, text)) return;
    text_ = text;
    attributedText_ = nullptr;
    changed();
}

void UILabel::setText(std::string_view text) { setText(NSString::stringWithText(std::string(text))); }

std::shared_ptr<NSAttributedString> UILabel::attributedText() const {
    if (attributedText_) return attributedText_;
    if (!text_) return nullptr;
    auto style = NSMutableParagraphStyle::paragraphStyle();
    style->setAlignment(textAlignment_);
    style->setLineBreakMode(lineBreakMode_);
    auto attributes = NSDictionary::dictionaryWithPairs({
        {NSString::stringWithText(std::string(NSFontAttributeName)), font()},
        {NSString::stringWithText(std::string(NSForegroundColorAttributeName)), textColor_},
        {NSString::stringWithText(std::string(NSParagraphStyleAttributeName)), style->copy()},
    });
    return std::make_shared<NSAttributedString>(text_, attributes);
}

void UILabel::setAttributedText(const std::shared_ptr<NSAttributedString>& text) {
    UIKitCheckMainThread("UILabel setAttributedText");
    attributedText_ = text ? text->copy() : nullptr;
    text_ = text ? text->string() : nullptr;
    changed();
}

// The look.

UIFontRef UILabel::font() const { return font_ ? font_ : UIFont::systemFontOfSize(kLabelDefaultFontSize); }

void UILabel::setFont(const UIFontRef& font) {
    UIKitCheckMainThread("UILabel setFont");
    if (font_ == font) return;
    font_ = font;
    changed();
}

void UILabel::setTextColor(const std::shared_ptr<UIColor>& color) {
    UIKitCheckMainThread("UILabel setTextColor");
    auto newColor = color ? color : UIColor::blackColor();
    if (isEqualObjects(newColor, textColor_)) return;
    textColor_ = newColor;
    setNeedsDisplay();
}

void UILabel::setShadowColor(const std::shared_ptr<UIColor>& color) {
    UIKitCheckMainThread("UILabel setShadowColor");
    if (isEqualObjects(color, shadowColor_)) return;
    shadowColor_ = color;
    setNeedsDisplay();
}

void UILabel::setShadowOffset(CGSize offset) {
    UIKitCheckMainThread("UILabel setShadowOffset");
    if (CGSizeEqualToSize(offset, shadowOffset_)) return;
    shadowOffset_ = offset;
    setNeedsDisplay();
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
    UIKitCheckMainThread("UILabel setTextAlignment");
    textAlignment_ = alignment;
    changed();
}

void UILabel::setLineBreakMode(NSLineBreakMode mode) {
    UIKitCheckMainThread("UILabel setLineBreakMode");
    lineBreakMode_ = mode;
    changed();
}

void UILabel::setNumberOfLines(long lines) {
    UIKitCheckMainThread("UILabel setNumberOfLines");
    numberOfLines_ = lines < 0 ? 0 : lines;
    changed();
}

void UILabel::setAdjustsFontSizeToFitWidth(bool adjusts) {
    UIKitCheckMainThread("UILabel setAdjustsFontSizeToFitWidth");
    adjustsFontSizeToFitWidth_ = adjusts;
    changed();
}

void UILabel::setMinimumFontSize(CGFloat size) {
    UIKitCheckMainThread("UILabel setMinimumFontSize");
    minimumFontSize_ = size;
    changed();
}

void UILabel::setMinimumScaleFactor(CGFloat factor) {
    UIKitCheckMainThread("UILabel setMinimumScaleFactor");
    minimumScaleFactor_ = factor;
    changed();
}

void UILabel::setEnabled(bool enabled) {
    UIKitCheckMainThread("UILabel setEnabled");
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void UILabel::setHighlighted(bool highlighted) {
    UIKitCheckMainThread("UILabel setHighlighted");
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    if (highlightedTextColor_) setNeedsDisplay();
}

void UILabel::setHighlightedTextColor(const std::shared_ptr<UIColor>& color) {
    UIKitCheckMainThread("UILabel setHighlightedTextColor");
    highlightedTextColor_ = color;
    if (highlighted_) setNeedsDisplay();
}

// A change of what the text is or how it is laid out. The colours, the shadow
// and the dimming are applied when drawing and only redraw.
void UILabel::changed() {
    keptLayout_ = nullptr;
    setNeedsDisplay();
}

// Layout.

std::shared_ptr<NSAttributedString> UILabel::drawnText() const {
    if (attributedText_) return attributedText_->length() > 0 ? attributedText_ : nullptr;
    if (!text_ || text_->length() == 0) return nullptr;
    return std::make_shared<NSAttributedString>(text_);
}

namespace {

// What a label lays out: its text and the options of its own attributes.
struct UILabelTextSetup {
    std::shared_ptr<NSAttributedString> text;
    CTTextLayoutOptions options;
};

// The text laid out in bounds with at most `lines` lines (0: no limit).
UILabelTextSetup labelSetup(const std::shared_ptr<NSAttributedString>& text, const UIFontRef& font,
                            NSTextAlignment alignment, NSLineBreakMode mode, CGRect bounds, long lines) {
    UILabelTextSetup setup;
    setup.text = text;
    setup.options = UIStringLayoutOptions(*text, {});
    // The label's own alignment and mode, unless the text's paragraph style sets them.
    if (!as<NSParagraphStyle>(text->attributeAtIndex(NSParagraphStyleAttributeName, 0))) {
        setup.options.alignment = UIStringAlignment(alignment);
        setup.options.lineBreakMode = static_cast<CTLineBreakMode>(mode);
    }
    setup.options.defaultFont = font;
    setup.options.numberOfLines = static_cast<std::size_t>(lines < 0 ? 0 : lines);
    setup.options.size.width = labelIsLimited(bounds.size.width) ? bounds.size.width : 0;
    // One line is shown whatever the height; more lines as many as fit.
    setup.options.size.height = lines != 1 && labelIsLimited(bounds.size.height) ? bounds.size.height : 0;
    return setup;
}

std::unique_ptr<CTTextLayout> labelLayOut(const UILabelTextSetup& setup, CGFloat scale) {
    if (scale == 1) return std::make_unique<CTTextLayout>(*setup.text, setup.options, UIStringAttributeReader());
    CTTextLayoutOptions options = setup.options;
    if (auto font = as<UIFont>(options.defaultFont)) options.defaultFont = font->fontWithSize(font->size() * scale);
    return std::make_unique<CTTextLayout>(*labelScaledFonts(*setup.text, scale), options, UIStringAttributeReader());
}

bool labelTextFits(const CTTextLayout& layout, CGSize box) {
    return !layout.isTruncated() && (!labelIsLimited(box.width) || layout.size().width <= box.width + 1e-6);
}

// The layout of the text, shrunk to fit when the label asks for it.
std::unique_ptr<CTTextLayout> labelFittedLayout(const UILabelTextSetup& setup, const UILabel& label) {
    auto layout = labelLayOut(setup, 1);
    if (!label.adjustsFontSizeToFitWidth() || labelTextFits(*layout, setup.options.size)) return layout;
    const CGFloat size = label.font()->pointSize();
    const CGFloat smallest = label.minimumScaleFactor() > 0 ? size * label.minimumScaleFactor()
                             : label.minimumFontSize() > 0  ? label.minimumFontSize()
                                                            : size;
    if (smallest >= size) return layout;
    // The sizes tried are size - k steps, k = 1...steps, the last clamped to
    // the smallest; text that fits at one size fits at every smaller one.
    const long steps = static_cast<long>(std::ceil((size - smallest) / kLabelShrinkStep - 1e-9));
    auto sizeAt = [&](long k) { return std::max(smallest, size - static_cast<CGFloat>(k) * kLabelShrinkStep); };
    long low = 1, high = steps;  // the answer lies in [low, high]; steps when nothing fits
    while (low < high) {
        long mid = (low + high) / 2;
        if (labelTextFits(*labelLayOut(setup, sizeAt(mid) / size), setup.options.size)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return labelLayOut(setup, sizeAt(low) / size);
}

}  // namespace

namespace {

// The box labelSetup lays the text out in for bounds and a line limit.
CGSize labelLayoutBox(CGRect bounds, long lines) {
    return {labelIsLimited(bounds.size.width) ? bounds.size.width : 0,
            lines != 1 && labelIsLimited(bounds.size.height) ? bounds.size.height : 0};
}

// The plain text's characters (none for attributed text): a mutable string may
// change under the label without telling it, so what is kept is checked
// against them.
const std::string& labelPlainCharacters(const std::shared_ptr<NSAttributedString>& attributed,
                                        const std::shared_ptr<NSString>& text) {
    static const std::string none;
    return attributed || !text ? none : text->text();
}

// A size textRectForBounds answered, with what it was asked for.
struct UILabelKeptSize {
    bool valid = false;
    CGSize box{};
    long lines = 0;
    std::string text;
    CGSize size{};
};

}  // namespace

// A layout with what it was made for: the box the text was laid out in, the
// line limit and the plain text's characters. It also keeps the sizes
// textRectForBounds answered last (two, newest first): measuring (a box of any
// height) and drawing (the bounds) ask for two boxes in turn, so a measure
// between two draws lays nothing out and leaves the drawn layout kept. A
// change of the label drops it all.
struct UILabel::KeptLayout {
    CGSize box;
    long lines;
    std::string text;
    std::shared_ptr<const CTTextLayout> layout;
    mutable UILabelKeptSize sizes[2];
};

std::shared_ptr<const CTTextLayout> UILabel::fittedLayout(CGRect bounds, long lines) {
    const CGSize box = labelLayoutBox(bounds, lines);
    const std::string& characters = labelPlainCharacters(attributedText_, text_);
    if (keptLayout_ && keptLayout_->lines == lines && CGSizeEqualToSize(keptLayout_->box, box) &&
        keptLayout_->text == characters)
        return keptLayout_->layout;
    auto text = drawnText();
    if (!text) return nullptr;
    std::shared_ptr<const CTTextLayout> layout =
        labelFittedLayout(labelSetup(text, font(), textAlignment_, lineBreakMode_, bounds, lines), *this);
    auto kept = std::make_shared<KeptLayout>(KeptLayout{box, lines, characters, layout, {}});
    // The sizes hold for the label as it is (each checks its own characters).
    if (keptLayout_) {
        kept->sizes[0] = keptLayout_->sizes[0];
        kept->sizes[1] = keptLayout_->sizes[1];
    }
    keptLayout_ = std::move(kept);
    return layout;
}

CGRect UILabel::textRectForBounds(CGRect bounds, long numberOfLines) {
    UIKitCheckMainThread("UILabel textRectForBounds");
    const CGSize box = labelLayoutBox(bounds, numberOfLines);
    const std::string& characters = labelPlainCharacters(attributedText_, text_);
    if (keptLayout_) {
        for (const UILabelKeptSize& kept : keptLayout_->sizes) {
            if (kept.valid && kept.lines == numberOfLines && CGSizeEqualToSize(kept.box, box) &&
                kept.text == characters)
                return {bounds.origin, kept.size};
        }
    }
    auto layout = fittedLayout(bounds, numberOfLines);
    if (!layout) return {bounds.origin, CGSizeZero};
    CGSize size = UIStringCeilSize(layout->size());
    if (labelIsLimited(bounds.size.width)) size.width = std::min(size.width, bounds.size.width);
    // fittedLayout made or found keptLayout_.
    auto& sizes = keptLayout_->sizes;
    sizes[1] = std::move(sizes[0]);
    sizes[0] = UILabelKeptSize{true, box, numberOfLines, characters, size};
    return {bounds.origin, size};
}

CGSize UILabel::sizeThatFits(CGSize size) {
    CGRect bounds{{0, 0}, {numberOfLines_ == 1 ? 0 : size.width, 0}};
    return textRectForBounds(bounds, numberOfLines_).size;
}

void UILabel::drawRect(CGRect) { drawTextInRect(bounds()); }

void UILabel::drawTextInRect(CGRect rect) {
    auto context = UIGraphicsGetCurrentContext();
    auto text = drawnText();
    if (!context || !text) return;
    CGRect textRect = textRectForBounds(rect, numberOfLines_);
    auto color = textColor_;
    // The layout textRectForBounds made, unless the highlight takes the text's own colours away.
    std::shared_ptr<const CTTextLayout> layout;
    if (highlighted_ && highlightedTextColor_) {
        color = highlightedTextColor_;
        auto plain = text->mutableCopy();
        plain->removeAttribute(NSForegroundColorAttributeName, NSMakeRange(0, plain->length()));
        layout =
            labelFittedLayout(labelSetup(plain, font(), textAlignment_, lineBreakMode_, rect, numberOfLines_), *this);
    } else {
        layout = fittedLayout(rect, numberOfLines_);
    }
    if (!layout) return;
    // Centred vertically, on the pixel grid so that the text is as crisp as
    // the engine draws it.
    const CGFloat scale = contentScaleFactor();
    CGFloat y = rect.origin.y + (rect.size.height - textRect.size.height) / 2;
    y = std::round(y * scale) / scale;

    CGContextSaveGState(context);
    if (shadowColor_) CGContextSetShadowWithColor(context, shadowOffset_, 0, shadowColor_->CGColor());
    if (!enabled_) CGContextSetAlpha(context, kUILabelDisabledTextAlpha);
    color->setFill();
    UIStringDraw(*layout, {rect.origin.x, y}, true);
    CGContextRestoreGState(context);
}

// Interface files.

void UILabel::initWithCoder(NSCoder& coder) {
    UIView::initWithCoder(coder);
    // initWithFrame's defaults, for the keys the file does not hold.
    if (!coder.containsValueForKey("userInteractionEnabled")) setUserInteractionEnabled(false);
    if (!coder.containsValueForKey("opaque")) setOpaque(false);
    if (!coder.containsValueForKey("contentMode")) setContentMode(UIViewContentMode::Redraw);
    textColor_ = UIColor::blackColor();

    if (auto text = UINibDecodeString(coder, "text")) setText(text);
    if (auto font = UINibDecodeFont(coder, "font")) setFont(font);
    if (auto color = UINibDecodeColor(coder, "textColor")) setTextColor(color);
    if (auto color = UINibDecodeColor(coder, "highlightedTextColor")) setHighlightedTextColor(color);
    if (auto alignment = UINibDecodeIntegerInRange(coder, "textAlignment", 0, NSTextAlignmentNatural)) {
        setTextAlignment(static_cast<NSTextAlignment>(*alignment));
    }
    if (auto lines = UINibDecodeIntegerInRange(coder, "numberOfLines", 0, std::numeric_limits<long>::max())) {
        setNumberOfLines(*lines);
    }
    if (auto mode = UINibDecodeIntegerInRange(coder, "lineBreakMode", 0, NSLineBreakByTruncatingMiddle)) {
        setLineBreakMode(static_cast<NSLineBreakMode>(*mode));
    }
    if (auto color = UINibDecodeColor(coder, "shadowColor")) setShadowColor(color);
    if (auto offset = UINibDecodeSize(coder, "shadowOffset")) setShadowOffset(*offset);
    if (auto adjusts = UINibDecodeBool(coder, "adjustsFontSizeToFitWidth")) setAdjustsFontSizeToFitWidth(*adjusts);
    if (auto factor = UINibDecodeReal(coder, "minimumScaleFactor")) setMinimumScaleFactor(*factor);
    if (auto size = UINibDecodeReal(coder, "minimumFontSize")) setMinimumFontSize(*size);
    if (auto enabled = UINibDecodeBool(coder, "enabled")) setEnabled(*enabled);
    if (auto highlighted = UINibDecodeBool(coder, "highlighted")) setHighlighted(*highlighted);
}
