// The kit's label for rich text: lays out and draws attributed text with Core
// Text, finds links in it (web links, addresses, phone numbers, dates) or takes
// the links its owner adds, shows the link under a finger in the active style
// and tells its delegate which link was tapped. It also draws rounded boxes
// behind runs with background attributes, strike lines over runs that ask for
// them, a "…" token on the last visible line, and can shrink its fonts to fit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "CoreText/CTFrame.h"
#include "CoreText/CTFramesetter.h"
#include "Foundation/NSDataDetector.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSTextCheckingResult.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UILabel.h"

class DKAttributedLabelDelegate;
class NSAttributedString;
class NSMutableAttributedString;
class NSTimeZone;
class NSURL;

// The label's data detector bits (as the UI kit numbers them).
using DKDataDetectorTypes = std::uint64_t;
enum : DKDataDetectorTypes {
    DKDataDetectorTypePhoneNumber = 1U << 0,
    DKDataDetectorTypeLink = 1U << 1,
    DKDataDetectorTypeAddress = 1U << 2,
    DKDataDetectorTypeCalendarEvent = 1U << 3,
};

enum DKAttributedLabelVerticalAlignment : int32_t {
    DKAttributedLabelVerticalAlignmentCenter = 0,
    DKAttributedLabelVerticalAlignmentTop = 1,
    DKAttributedLabelVerticalAlignmentBottom = 2,
};

// Run attributes the label draws itself.
inline constexpr std::string_view kDKBackgroundFillColorAttributeName = "DKBackgroundFillColor";
inline constexpr std::string_view kDKBackgroundStrokeColorAttributeName = "DKBackgroundStrokeColor";
inline constexpr std::string_view kDKBackgroundCornerRadiusAttributeName = "DKBackgroundCornerRadius";
inline constexpr std::string_view kDKBackgroundLineWidthAttributeName = "DKBackgroundLineWidth";
inline constexpr std::string_view kDKStrikeOutAttributeName = "DKStrikeOutAttribute";

class DKAttributedLabel : public UILabel {
public:
    void initWithFrame(CGRect frame) override;
    void initWithCoder(NSCoder& coder) override;
    ~DKAttributedLabel() override;
    std::string className() const override { return "DKAttributedLabel"; }

    // The delegate is held weakly: a list screen may go before its cells.
    std::shared_ptr<DKAttributedLabelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DKAttributedLabelDelegate>& delegate) { delegate_ = delegate; }

    DKDataDetectorTypes dataDetectorTypes() const { return dataDetectorTypes_; }
    void setDataDetectorTypes(DKDataDetectorTypes types);

    const std::shared_ptr<NSArray>& links() const { return links_; }
    const std::shared_ptr<NSDictionary>& linkAttributes() const { return linkAttributes_; }
    void setLinkAttributes(const std::shared_ptr<NSDictionary>& attributes) { linkAttributes_ = attributes; }
    const std::shared_ptr<NSDictionary>& activeLinkAttributes() const { return activeLinkAttributes_; }
    void setActiveLinkAttributes(const std::shared_ptr<NSDictionary>& attributes) {
        activeLinkAttributes_ = attributes;
    }
    CGFloat shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(CGFloat radius) { shadowRadius_ = radius; }
    CGFloat leading() const { return leading_; }
    void setLeading(CGFloat leading) { leading_ = leading; }
    CGFloat lineHeightMultiple() const { return lineHeightMultiple_; }
    void setLineHeightMultiple(CGFloat multiple) { lineHeightMultiple_ = multiple; }
    CGFloat firstLineIndent() const { return firstLineIndent_; }
    void setFirstLineIndent(CGFloat indent) { firstLineIndent_ = indent; }
    UIEdgeInsets textInsets() const { return textInsets_; }
    void setTextInsets(UIEdgeInsets insets) { textInsets_ = insets; }
    int32_t verticalAlignment() const { return verticalAlignment_; }
    void setVerticalAlignment(int32_t alignment) { verticalAlignment_ = alignment; }

    // The text: a string is styled from the label's settings, an attributed
    // string (or nil) is shown as it is. The inherited text reads back plain.
    void setText(const id& text);
    void setText(std::string_view text);
    void setText(std::nullptr_t) { setText(id()); }
    using ConfigureBlock =
        std::function<std::shared_ptr<NSMutableAttributedString>(const std::shared_ptr<NSMutableAttributedString>&)>;
    void setTextAfterInheritingLabelAttributes(const id& text, const ConfigureBlock& block);
    // The attributed text shown (nil before any text).
    const std::shared_ptr<NSAttributedString>& attributedText() const { return attributedText_; }

    void addLinkWithTextCheckingResult(const std::shared_ptr<NSTextCheckingResult>& result,
                                       const std::shared_ptr<NSDictionary>& attributes);
    void addLinkWithTextCheckingResult(const std::shared_ptr<NSTextCheckingResult>& result);
    void addLinkToURL(const std::shared_ptr<NSURL>& url, NSRange range);
    void addLinkToAddress(const std::shared_ptr<NSDictionary>& addressComponents, NSRange range);
    void addLinkToPhoneNumber(const std::shared_ptr<NSString>& phoneNumber, NSRange range);
    void addLinkToDate(const std::shared_ptr<NSDate>& date, NSRange range);
    void addLinkToDate(const std::shared_ptr<NSDate>& date, const std::shared_ptr<NSTimeZone>& timeZone,
                       NSTimeInterval duration, NSRange range);

    std::shared_ptr<NSTextCheckingResult> linkAtCharacterIndex(int64_t index) const;
    std::shared_ptr<NSTextCheckingResult> linkAtPoint(CGPoint point);
    // The character under the point, or NSNotFound.
    int64_t characterIndexAtPoint(CGPoint point);

    CGRect textRectForBounds(CGRect bounds, long numberOfLines) override;
    CGSize sizeThatFits(CGSize size) override;
    void drawTextInRect(CGRect rect) override;
    void setHighlighted(bool highlighted);
    std::shared_ptr<UIColor> textColor() const;
    void setTextColor(const std::shared_ptr<UIColor>& color);

    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

    // The framesetter of the shown text, rebuilt after the text or its colour changed.
    CTFramesetterRef framesetter();

private:
    void commonInit();
    void setAttributedText(const std::shared_ptr<NSAttributedString>& text);
    void setNeedsFramesetter();
    std::shared_ptr<NSAttributedString> renderedAttributedText();
    std::shared_ptr<NSArray> detectedLinksInString(const std::shared_ptr<NSString>& string, NSRange range) const;
    void setLinkActive(bool active, const std::shared_ptr<NSTextCheckingResult>& result);
    void dispatchLink(const std::shared_ptr<NSTextCheckingResult>& link);
    long visibleLineCount(std::size_t lineCount) const;
    void drawFramesetter(const CTFramesetterRef& framesetter, const std::shared_ptr<NSAttributedString>& text,
                         CFRange textRange, CGRect rect, const CGContextRef& context);
    void drawBackground(const CTFrameRef& frame, CGRect rect, const CGContextRef& context);
    void drawStrike(const CTFrameRef& frame, CGRect rect, const CGContextRef& context);

    std::weak_ptr<DKAttributedLabelDelegate> delegate_;
    DKDataDetectorTypes dataDetectorTypes_ = 0;
    std::shared_ptr<NSArray> links_;
    std::shared_ptr<NSDictionary> linkAttributes_;
    std::shared_ptr<NSDictionary> activeLinkAttributes_;
    CGFloat shadowRadius_ = 0;
    CGFloat leading_ = 0;
    CGFloat lineHeightMultiple_ = 0;
    CGFloat firstLineIndent_ = 0;
    UIEdgeInsets textInsets_;
    int32_t verticalAlignment_ = DKAttributedLabelVerticalAlignmentCenter;

    std::shared_ptr<NSAttributedString> attributedText_;
    std::shared_ptr<NSAttributedString> inactiveAttributedText_;
    std::shared_ptr<NSAttributedString> renderedAttributedText_;
    CTFramesetterRef framesetter_;
    CTFramesetterRef highlightFramesetter_;
    bool needsFramesetter_ = false;
    std::shared_ptr<NSDataDetector> dataDetector_;
    std::shared_ptr<NSTextCheckingResult> activeLink_;
};

// The attributes of a plain string styled from the label's settings: font,
// foreground colour and paragraph style.
std::shared_ptr<NSDictionary> NSAttributedStringAttributesFromLabel(DKAttributedLabel& label);
